import { memo, useContext, useEffect, useMemo, useRef, useState } from "react";
import { IconButton } from "../controls";
import { defaultTransformFor, sourceDimensions, type Size } from "../framing";
import {
  canvasSizeForLongEdge,
  clampFraming,
  fillBlack,
  paintFrame,
  paintRotation,
  PREVIEW_ASPECT_RATIO,
  viewportGeometry,
} from "../preview";
import type { ImageTransform, MediaAsset } from "../project/types";
import { startFraming } from "../screens/inspector/draft";
import { defaultThumbnailDeps } from "./thumbnailDeps";
import {
  cachedThumbnail,
  loadPlayableVideo,
  loadThumbnailPicture,
  playableLengthMs,
  posterTimeSec,
  releaseVideoElement,
  type ThumbnailLoadDeps,
} from "./thumbnailLoader";
import { ThumbnailRepaintSignal } from "./repaintSignal";
import { useInView } from "./useInView";

export interface MediaThumbnailProps {
  asset: MediaAsset;
  transform: ImageTransform | undefined;
  alt: string;
  maxLongEdgePx?: number;
  minCacheLongEdgePx?: number;
  clipDurationMs?: number;
  volume?: number;
  showPlaybackControl?: boolean;
  fillContainer?: boolean;
  className?: string;
  deferLoadUntilVisible?: boolean;
  viewportRoot?: Element | null;
  onDimensionsReady?: (size: Size | null) => void;
  /** Replaces the real loading facilities (tests). */
  loadDeps?: ThumbnailLoadDeps;
}

interface Picture {
  kind: "image" | "video";
  source: CanvasImageSource;
}

/** The natural size the frame size is read from when the probe has none. */
function loadedPictureOf(picture: Picture) {
  const s = picture.source as { width: number; height: number };
  return { naturalWidth: s.width, naturalHeight: s.height };
}

/**
 * Moves the video to `sec` and paints once the frame there is decoded: a
 * paint right after setting the time still draws the frame the video showed
 * before, so the picture would disagree with the scrubber.
 */
function seekAndRepaint(video: HTMLVideoElement, sec: number, repaint: () => void) {
  video.addEventListener("seeked", repaint, { once: true });
  video.currentTime = sec;
}

function MediaThumbnailView({
  asset,
  transform,
  alt,
  maxLongEdgePx = 320,
  minCacheLongEdgePx = 0,
  clipDurationMs,
  volume = 1,
  showPlaybackControl = false,
  fillContainer = false,
  className = "",
  deferLoadUntilVisible = false,
  viewportRoot = null,
  onDimensionsReady,
  loadDeps,
}: MediaThumbnailProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const deps = useMemo(() => loadDeps ?? defaultThumbnailDeps(), [loadDeps]);
  const framing = useMemo(() => defaultTransformFor(transform, undefined), [transform]);
  // Compared by value: an edit elsewhere that rebuilt the record must not repaint.
  const framingKey = JSON.stringify(framing);
  const posterSec = posterTimeSec(clipDurationMs, asset.probe?.durationMs);
  const lengthMs = playableLengthMs(clipDurationMs, asset.probe?.durationMs);
  const canvas = canvasSizeForLongEdge(maxLongEdgePx);
  const inView = useInView(canvasRef, {
    enabled: deferLoadUntilVisible,
    root: viewportRoot,
    latchOnFirstVisible: true,
  });

  const repaintSignal = useContext(ThumbnailRepaintSignal);
  const [picture, setPicture] = useState<Picture | null>(null);
  const [failed, setFailed] = useState(false);
  const [playing, setPlaying] = useState(false);
  // The element of inline playback, made at the first play: the picture at
  // rest is always the poster still.
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const videoLoad = useRef<AbortController | null>(null);
  const scrubbed = useRef(false);
  const [positionMs, setPositionMs] = useState(0);
  const painted = useRef(false);
  const dimensionsCallback = useRef(onDimensionsReady);
  useEffect(() => {
    dimensionsCallback.current = onDimensionsReady;
  });

  const { id, kind, path, fingerprint } = asset;
  const assetRef = useRef(asset);
  useEffect(() => {
    assetRef.current = asset;
  });

  // Loading: only the fields that change the picture count, never the record's identity.
  useEffect(() => {
    const current = assetRef.current;
    const request = { asset: current, posterSec, maxLongEdgePx, minCacheLongEdgePx };
    const cached = cachedThumbnail(request, deps);
    if (cached) {
      setPicture({ kind: kind === "video" ? "video" : "image", source: cached.source });
      setFailed(false);
      setPositionMs(posterSec * 1000);
      return;
    }
    if (!inView) return;
    const controller = new AbortController();
    void loadThumbnailPicture(request, deps, controller.signal).then((result) => {
      if (result.status === "superseded" || controller.signal.aborted) return;
      if (result.status === "failed") {
        setPicture(null);
        setFailed(true);
        return;
      }
      setPicture({ kind: result.kind, source: result.source });
      setFailed(false);
      setPositionMs(result.posterMs);
    });
    return () => controller.abort();
  }, [id, kind, path, fingerprint, posterSec, maxLongEdgePx, minCacheLongEdgePx, inView, deps]);

  useEffect(
    () => () => {
      videoLoad.current?.abort();
      videoLoad.current = null;
      setPlaying(false);
      if (videoRef.current) releaseVideoElement(videoRef.current);
      videoRef.current = null;
      setVideo(null);
    },
    [id, path, fingerprint],
  );

  const frameSize = useMemo(
    () => (picture ? sourceDimensions(assetRef.current, loadedPictureOf(picture), framing) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [picture, framingKey, id, fingerprint],
  );

  useEffect(() => {
    if (failed) dimensionsCallback.current?.(null);
    else if (frameSize) dimensionsCallback.current?.(frameSize);
  }, [frameSize, failed]);

  const paint = () => {
    const node = canvasRef.current;
    const context = node?.getContext("2d");
    if (!node || !context) return;
    if (node.width !== canvas.width) node.width = canvas.width;
    if (node.height !== canvas.height) node.height = canvas.height;
    if (!picture || failed || !frameSize) {
      if (!painted.current || failed) fillBlack(context, canvas.width, canvas.height);
      return;
    }
    const geometry = viewportGeometry(frameSize.width, frameSize.height, canvas.width, canvas.height);
    // The element's frame only while it plays or shows where the user
    // scrubbed to; the still at rest.
    const source = (playing || scrubbed.current) && video ? video : picture.source;
    paintFrame(context, source, {
      imageWidth: frameSize.width,
      imageHeight: frameSize.height,
      canvasWidth: canvas.width,
      canvasHeight: canvas.height,
      keyframe: clampFraming(startFraming(framing), geometry),
      rotationDegrees: paintRotation(assetRef.current, framing, source),
      cropEnabled: framing.cropEnabled === true,
      ...(framing.cropEnabled === true && framing.viewportInsets ? { viewportInsets: framing.viewportInsets } : {}),
    });
    painted.current = true;
  };
  const paintRef = useRef(paint);
  useEffect(() => {
    paintRef.current = paint;
  });

  useEffect(() => {
    if (!playing) paintRef.current();
  }, [canvas.width, canvas.height, framingKey, picture, failed, playing, frameSize, repaintSignal]);

  useEffect(() => {
    if (!playing || !video) return;
    let frame = 0;
    const step = () => {
      paintRef.current();
      setPositionMs(video.currentTime * 1000);
      if (video.ended) {
        setPlaying(false);
        scrubbed.current = false;
        seekAndRepaint(video, posterSec, () => paintRef.current());
        setPositionMs(posterSec * 1000);
        return;
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [playing, video, posterSec]);

  const startPlaying = (element: HTMLVideoElement) => {
    element.muted = volume <= 0;
    element.volume = Math.min(1, Math.max(0, volume));
    element.currentTime = 0;
    setPositionMs(0);
    element.play().then(
      () => setPlaying(true),
      () => setPlaying(false),
    );
  };

  /** Runs `then` with the playback element, made first when there is none. */
  const withVideo = (then: (element: HTMLVideoElement) => void) => {
    if (video) {
      then(video);
      return;
    }
    if (videoLoad.current) return;
    const controller = new AbortController();
    videoLoad.current = controller;
    const request = { asset: assetRef.current, posterSec, maxLongEdgePx, minCacheLongEdgePx };
    void loadPlayableVideo(request, deps, controller.signal).then((result) => {
      if (videoLoad.current === controller) videoLoad.current = null;
      if (result.status !== "ready") return;
      if (controller.signal.aborted) {
        releaseVideoElement(result.video);
        return;
      }
      videoRef.current = result.video;
      setVideo(result.video);
      then(result.video);
    });
  };

  const togglePlay = () => {
    if (playing && video) {
      setPlaying(false);
      scrubbed.current = false;
      video.pause();
      seekAndRepaint(video, posterSec, () => paintRef.current());
      setPositionMs(posterSec * 1000);
      return;
    }
    withVideo(startPlaying);
  };

  const scrubLength = lengthMs > 0 ? lengthMs : 1;
  const showControls = showPlaybackControl && picture?.kind === "video" && !failed;
  const ready = picture !== null && !failed;

  return (
    // Positioned only when the playback row sits over it: without a GPU every
    // positioned box inside a scrolled list costs its own paint on every frame.
    <div
      className={`${showControls ? "relative" : ""} w-full overflow-hidden ${fillContainer ? "h-full" : ""} ${className}`}
      style={fillContainer ? undefined : { aspectRatio: PREVIEW_ASPECT_RATIO }}
    >
      <canvas
        ref={canvasRef}
        role="img"
        aria-label={alt}
        data-preview-ready={ready ? "true" : "false"}
        className="block h-full w-full"
        style={fillContainer ? undefined : { aspectRatio: `${canvas.width} / ${canvas.height}` }}
      />
      {showControls ? (
        <div
          className="absolute inset-x-0 bottom-0 flex items-center gap-2 bg-black/60 px-2 py-1"
          onClick={(e) => e.stopPropagation()}
          onMouseDown={(e) => e.stopPropagation()}
        >
          <IconButton
            label={playing ? "Pause clip preview" : "Play clip preview"}
            icon={playing ? "pause" : "play"}
            onClick={togglePlay}
          />
          <input
            type="range"
            aria-label="Clip preview scrubber"
            min={0}
            max={scrubLength}
            step={1}
            value={Math.min(positionMs, scrubLength)}
            className="flex-1"
            onChange={(e) => {
              const ms = Math.min(scrubLength, Math.max(0, Number(e.target.value)));
              setPositionMs(ms);
              withVideo((element) => {
                scrubbed.current = true;
                seekAndRepaint(element, ms / 1000, () => paintRef.current());
              });
            }}
          />
        </div>
      ) : null}
    </div>
  );
}

export const MediaThumbnail = memo(MediaThumbnailView);
