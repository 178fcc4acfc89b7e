// The project document's records, as the schemas read them.
import type { z } from "zod";
import type {
  audioParamsSchema,
  clipRemovalSettingsSchema,
  exportSettingsSchema,
  imageClipSchema,
  imageTransformSchema,
  imageTransitionOutSchema,
  kenBurnsParamsSchema,
  mediaAssetSchema,
  mediaProbeSchema,
  mediaRootsSchema,
  previewSettingsSchema,
  projectSchema,
  songClipSchema,
  songTransitionOutSchema,
  timelineSchema,
  timelineSettingsSchema,
  transformKeyframeSchema,
  viewportInsetsSchema,
} from "./schema";

export type Project = z.output<typeof projectSchema>;
export type MediaRoots = z.output<typeof mediaRootsSchema>;
export type MediaAsset = z.output<typeof mediaAssetSchema>;
export type MediaAssetKind = MediaAsset["kind"];
export type MediaAssetStatus = MediaAsset["status"];
export type MediaStorage = NonNullable<MediaAsset["storage"]>;
/** A probe as stored with its asset: every key optional, never null. */
export type MediaProbe = z.output<typeof mediaProbeSchema>;
export type Timeline = z.output<typeof timelineSchema>;
export type SongClip = z.output<typeof songClipSchema>;
export type ImageClip = z.output<typeof imageClipSchema>;
export type TimelineClip = SongClip | ImageClip;
export type ImageTransform = z.output<typeof imageTransformSchema>;
export type TransformKeyframe = z.output<typeof transformKeyframeSchema>;
export type KenBurnsParams = z.output<typeof kenBurnsParamsSchema>;
export type KenBurnsDirection = NonNullable<KenBurnsParams["direction"]>;
export type ZoomMotion = NonNullable<KenBurnsParams["zoomMotion"]>;
export type ViewportInsets = z.output<typeof viewportInsetsSchema>;
export type AudioParams = z.output<typeof audioParamsSchema>;
export type ImageTransitionOut = z.output<typeof imageTransitionOutSchema>;
export type SongTransitionOut = z.output<typeof songTransitionOutSchema>;
export type ExportSettings = z.output<typeof exportSettingsSchema>;
export type ExportPresetId = ExportSettings["presetId"];
export type ExportOutputMode = ExportSettings["outputMode"];
export type PreviewSettings = z.output<typeof previewSettingsSchema>;
export type LibraryView = PreviewSettings["visualsLibraryView"];
export type ClipRemovalSettings = z.output<typeof clipRemovalSettingsSchema>;
export type TimelineSettings = z.output<typeof timelineSettingsSchema>;
export type VisualLayoutMode = TimelineSettings["visualLayoutMode"];

export interface ProjectStoreError {
  kind: "corrupt_json" | "invalid_schema" | "io_error" | "collision";
  message: string;
}

/** The current time; passed in so that tests are repeatable. */
export type Clock = () => Date;
/** A fresh identifier (a random UUID in the editor). */
export type IdGenerator = () => string;
