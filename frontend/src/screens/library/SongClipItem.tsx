import { memo } from "react";
import { AppIcon, IconButton } from "../../controls";
import type { LibraryView, MediaAsset, SongClip } from "../../project/types";
import { fileNameOf } from "../../utils/paths";
import type { StartDrag } from "./SortableClipList";

export interface SongClipActions {
  togglePlay: (clipId: string) => void;
  setVolume: (clipId: string, percent: number) => void;
  toggle: (clipId: string) => void;
  remove: (clipId: string) => void;
}

export interface SongClipItemProps {
  clip: SongClip;
  asset: MediaAsset | undefined;
  view: LibraryView;
  selectMode: boolean;
  selected: boolean;
  playing: boolean;
  actions: SongClipActions;
  index: number;
  startDrag: StartDrag;
  preview?: boolean;
}

export function songVolumePercent(clip: SongClip): number {
  return Math.round((clip.audioParams?.gain ?? 1) * 100);
}

function SongClipItemView({
  clip,
  asset,
  index,
  view,
  selectMode,
  selected,
  playing,
  actions,
  startDrag,
  preview = false,
}: SongClipItemProps) {
  const n = index + 1;
  const name = asset ? fileNameOf(asset.path) : clip.assetId;
  const percent = songVolumePercent(clip);
  const interactive = !preview;
  return (
    <div className="flex items-center gap-3 rounded-lg border border-border bg-surface p-2">
      {view === "list" ? (
        <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded bg-surface-raised">
          <AppIcon name="music" />
        </div>
      ) : null}
      {interactive && selectMode ? (
        <input
          type="checkbox"
          aria-label={`Select song ${n}`}
          checked={selected}
          onChange={() => actions.toggle(clip.id)}
        />
      ) : null}
      <span className="rounded bg-surface-raised px-1.5 text-xs font-semibold">{n}</span>
      {interactive ? (
        <IconButton
          label={`${playing ? "Pause" : "Play"} song ${n}`}
          icon={playing ? "pause" : "play"}
          onClick={() => actions.togglePlay(clip.id)}
        />
      ) : null}
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <span className="truncate text-sm" title={name}>
          {name}
        </span>
        {interactive ? (
          <label className="flex min-w-0 items-center gap-2 text-xs text-text-muted">
            <span className="shrink-0 whitespace-nowrap">Volume ({percent}%)</span>
            {/* A range input keeps a fixed width of its own unless told to shrink: it would reach over the buttons. */}
            <input
              className="w-full min-w-0"
              type="range"
              aria-label={`Song ${n} volume`}
              min={0}
              max={100}
              step={1}
              value={percent}
              onChange={(e) => actions.setVolume(clip.id, Number(e.target.value))}
            />
          </label>
        ) : null}
      </div>
      {interactive && !selectMode ? (
        <div className="flex items-center gap-1">
          <IconButton label={`Remove song ${n}`} icon="trash" tone="danger" onClick={() => actions.remove(clip.id)} />
          <button
            type="button"
            aria-label={`Move song ${n}`}
            className="cursor-grab rounded-md border border-border px-1.5 py-1 text-text-muted"
            onMouseDown={(e) => startDrag(clip.id, index, e)}
          >
            <AppIcon name="move" size={16} />
          </button>
        </div>
      ) : null}
    </div>
  );
}

export const SongClipItem = memo(SongClipItemView);
