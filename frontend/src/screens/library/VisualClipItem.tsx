import { memo } from "react";
import { AppIcon, IconButton } from "../../controls";
import type { ImageClip, LibraryView, MediaAsset } from "../../project/types";
import { fileNameOf } from "../../utils/paths";
import type { StartDrag } from "./SortableClipList";
import { MediaThumbnail } from "../../thumbnails/MediaThumbnail";
import { libraryViewInfo } from "./libraryViews";
import { TagEditor } from "./TagEditor";

export interface VisualClipActions {
  open: (clipId: string) => void;
  toggle: (clipId: string) => void;
  remove: (clipId: string) => void;
  moveToPosition: (clipId: string) => void;
}

export interface VisualClipItemProps {
  clip: ImageClip;
  asset: MediaAsset | undefined;
  view: LibraryView;
  selectMode: boolean;
  selected: boolean;
  scrollRoot: Element | null;
  actions: VisualClipActions;
  index: number;
  startDrag: StartDrag;
  /** The floating copy under the pointer: no controls. */
  preview?: boolean;
}

export function visualNoun(asset: MediaAsset | undefined): "photo" | "video" {
  return asset?.kind === "video" ? "video" : "photo";
}

function VisualClipItemView({
  clip,
  asset,
  index,
  view,
  selectMode,
  selected,
  scrollRoot,
  actions,
  startDrag,
  preview = false,
}: VisualClipItemProps) {
  const noun = visualNoun(asset);
  const Noun = noun === "video" ? "Video" : "Photo";
  const n = index + 1;
  const name = asset ? fileNameOf(asset.path) : clip.assetId;
  const info = libraryViewInfo(view);
  const isList = view === "list";
  const interactive = !preview;

  // Wrappers are positioned only for the badge or mark they hold: without a GPU
  // every positioned box in the scrolled list is painted apart on every frame.
  const thumbnail = asset ? (
    <div className={asset.kind === "video" ? "relative" : undefined}>
      <MediaThumbnail
        asset={asset}
        transform={clip.transform}
        alt={name}
        maxLongEdgePx={info.thumbnailLongEdgePx}
        clipDurationMs={clip.durationMs}
        volume={clip.volume ?? 1}
        showPlaybackControl={asset.kind === "video" && !selectMode && interactive}
        deferLoadUntilVisible
        viewportRoot={scrollRoot}
      />
      {asset.kind === "video" ? (
        <span className="pointer-events-none absolute top-1 left-1 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white">
          Video
        </span>
      ) : null}
    </div>
  ) : (
    <div className="flex aspect-video items-center justify-center bg-black text-xs text-text-muted">
      Asset unavailable
    </div>
  );

  const previewButton = interactive ? (
    <div className={selectMode ? "relative" : undefined}>
      <button
        type="button"
        aria-label={selectMode ? `Select ${noun} ${n}` : `Open ${noun} ${n} behavior`}
        aria-pressed={selectMode ? selected : undefined}
        className="block w-full cursor-pointer overflow-hidden rounded-md"
        onClick={() => (selectMode ? actions.toggle(clip.id) : actions.open(clip.id))}
      >
        {thumbnail}
      </button>
      {selectMode ? (
        <span
          aria-hidden="true"
          className={`pointer-events-none absolute top-1 right-1 flex h-5 w-5 items-center justify-center rounded-full border-2 border-white ${
            selected ? "bg-yellow text-bg" : "bg-black/40"
          }`}
        >
          {selected ? <AppIcon name="check" size={12} /> : null}
        </span>
      ) : null}
    </div>
  ) : (
    thumbnail
  );

  const badge =
    interactive && !selectMode ? (
      <button
        type="button"
        aria-label={`Move ${noun} ${n} to position`}
        className="inline-flex h-6 min-w-6 shrink-0 items-center justify-center rounded bg-surface-raised px-1.5 text-xs font-semibold"
        onClick={() => actions.moveToPosition(clip.id)}
      >
        {n}
      </button>
    ) : (
      <span className="rounded bg-surface-raised px-1.5 text-xs font-semibold">{n}</span>
    );

  const controls =
    interactive && !selectMode ? (
      <div className="flex items-center gap-1">
        <IconButton label={`Edit ${Noun.toLowerCase()} ${n}`} icon="pencil" onClick={() => actions.open(clip.id)} />
        <IconButton label={`Remove ${noun} ${n}`} icon="trash" tone="danger" onClick={() => actions.remove(clip.id)} />
        <button
          type="button"
          aria-label={`Move ${noun} ${n}`}
          className="cursor-grab rounded-md border border-border px-1.5 py-1 text-text-muted"
          onMouseDown={(e) => startDrag(clip.id, index, e)}
        >
          <AppIcon name="move" size={16} />
        </button>
      </div>
    ) : null;

  const details = (
    <div className="flex min-w-0 flex-1 flex-col gap-1.5">
      {/* In a narrow card the buttons go to a line of their own rather than squeeze the name to nothing. */}
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex min-w-24 flex-1 items-center gap-2">
          {badge}
          <span className="min-w-0 flex-1 truncate text-sm" title={name}>
            {name}
          </span>
        </div>
        {controls}
      </div>
      {asset && interactive ? (
        <TagEditor assetId={asset.id} tags={asset.tags ?? []} variant={isList ? "compact" : "default"} />
      ) : null}
    </div>
  );

  if (isList) {
    return (
      <div className="flex items-start gap-3 rounded-lg border border-border bg-surface p-2">
        <div className="w-48 shrink-0">{previewButton}</div>
        {details}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-border bg-surface p-2">
      {previewButton}
      {details}
    </div>
  );
}

export const VisualClipItem = memo(VisualClipItemView);
