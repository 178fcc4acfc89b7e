import type { ImageTransform, MediaAsset } from "../project/types";

export type QuarterTurn = 0 | 90 | 180 | 270;

export interface Size {
  width: number;
  height: number;
}

/** The nearest quarter turn, halves going up (45 → 90, 315 → 0). */
export function normalizeQuarterTurn(degrees: number): QuarterTurn {
  const r = ((degrees % 360) + 360) % 360;
  const q = Math.floor(r / 90 + 0.5);
  return ((q % 4) * 90) as QuarterTurn;
}

export function rotateQuarterTurns(current: number | undefined, delta: number): QuarterTurn {
  return normalizeQuarterTurn((current ?? 0) + delta);
}

export function clipRotation(transform: Pick<ImageTransform, "rotationDegrees"> | undefined): QuarterTurn {
  return normalizeQuarterTurn(transform?.rotationDegrees ?? 0);
}

/** The probed rotation is added before the quarter turn is taken. */
export function videoRotation(probeRotation: number | undefined, clipDegrees: number | undefined): QuarterTurn {
  return normalizeQuarterTurn((probeRotation ?? 0) + (clipDegrees ?? 0));
}

/**
 * What a still picture's EXIF orientation asks of its stored rows, in the
 * order the web view applies it: mirrored left to right first (2, 4, 5, 7),
 * then turned clockwise. An absent or out-of-range value counts as upright.
 */
export interface OrientationTurn {
  degrees: QuarterTurn;
  mirrored: boolean;
}

const ORIENTATION_TURNS: Readonly<Record<number, OrientationTurn>> = Object.freeze({
  1: { degrees: 0, mirrored: false },
  2: { degrees: 0, mirrored: true },
  3: { degrees: 180, mirrored: false },
  4: { degrees: 180, mirrored: true },
  5: { degrees: 270, mirrored: true },
  6: { degrees: 90, mirrored: false },
  7: { degrees: 90, mirrored: true },
  8: { degrees: 270, mirrored: false },
});

export function orientationTurn(orientation: number | null | undefined): OrientationTurn {
  return (orientation !== null && orientation !== undefined && ORIENTATION_TURNS[orientation]) || ORIENTATION_TURNS[1]!;
}

/**
 * The turn that sets the stored rows upright before the clip's own: a
 * video's probed rotation, a picture's orientation. Frames that reach the
 * page or the export have had it applied already (the web view and ffmpeg
 * both honour it); framing adds it so it is computed for the upright size.
 */
export function storedTurn(asset: Pick<MediaAsset, "kind" | "probe"> | undefined): QuarterTurn {
  if (asset?.kind === "video") return normalizeQuarterTurn(asset.probe?.rotation ?? 0);
  if (asset?.kind === "image") return orientationTurn(asset.probe?.orientation).degrees;
  return 0;
}

export function effectiveRotation(
  asset: Pick<MediaAsset, "kind" | "probe"> | undefined,
  transform: Pick<ImageTransform, "rotationDegrees"> | undefined,
): QuarterTurn {
  return normalizeQuarterTurn(storedTurn(asset) + clipRotation(transform));
}

export function isSidewaysRotation(degrees: number | undefined): boolean {
  if (degrees === undefined) return false;
  return Math.abs(degrees) % 180 === 90;
}

export function swapForRotation(width: number, height: number, degrees: number | undefined): Size {
  return isSidewaysRotation(degrees) ? { width: height, height: width } : { width, height };
}

/** What the picture loaded in the page reports about its own size. */
export type LoadedPicture =
  { videoWidth: number; videoHeight: number } | { naturalWidth: number; naturalHeight: number };

export const FALLBACK_PICTURE_SIZE: Readonly<Size> = Object.freeze({ width: 1920, height: 1080 });

export function naturalSize(asset: Pick<MediaAsset, "probe"> | undefined, element?: LoadedPicture): Size {
  const probe = asset?.probe;
  if (probe?.width !== undefined && probe.height !== undefined) return { width: probe.width, height: probe.height };
  if (element) {
    if ("videoWidth" in element && element.videoWidth > 0 && element.videoHeight > 0) {
      return { width: element.videoWidth, height: element.videoHeight };
    }
    if ("naturalWidth" in element && element.naturalWidth > 0 && element.naturalHeight > 0) {
      return { width: element.naturalWidth, height: element.naturalHeight };
    }
  }
  return { ...FALLBACK_PICTURE_SIZE };
}

export function sourceDimensions(
  asset: Pick<MediaAsset, "kind" | "probe"> | undefined,
  element?: LoadedPicture,
  transform?: Pick<ImageTransform, "rotationDegrees">,
): Size {
  const size = naturalSize(asset, element);
  if (!transform) return swapForRotation(size.width, size.height, storedTurn(asset));
  const rotation = effectiveRotation(asset, transform);
  return swapForRotation(size.width, size.height, rotation);
}
