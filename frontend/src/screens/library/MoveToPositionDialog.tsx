import { secondaryButtonStyle } from "../../controls";
import type { ImageClip, MediaAsset } from "../../project/types";
import { ModalDialog } from "../../store";
import { fileNameOf } from "../../utils/paths";
import { MediaThumbnail } from "../../thumbnails/MediaThumbnail";

export interface MoveToPositionDialogProps {
  clips: readonly ImageClip[];
  assets: ReadonlyMap<string, MediaAsset>;
  movingClipId: string;
  thumbnailLongEdgePx: number;
  onMove: (toIndex: number) => void;
  onCancel: () => void;
}

export function MoveToPositionDialog({
  clips,
  assets,
  movingClipId,
  thumbnailLongEdgePx,
  onMove,
  onCancel,
}: MoveToPositionDialogProps) {
  const n = clips.findIndex((c) => c.id === movingClipId) + 1;
  const slotEdge = Math.round(thumbnailLongEdgePx * 0.75);
  return (
    <ModalDialog
      label="Move photo to position"
      title="Move to position"
      widthClass="max-w-4xl"
      actions={
        <button type="button" className={secondaryButtonStyle()} onClick={onCancel}>
          Cancel
        </button>
      }
    >
      <p>Choose a timeline slot for photo {n}. Other photos keep their relative order.</p>
      <div className="grid max-h-[60vh] grid-cols-2 gap-2 overflow-auto min-[40rem]:grid-cols-4">
        {clips.map((clip, i) => {
          const asset = assets.get(clip.assetId);
          const name = asset ? fileNameOf(asset.path) : clip.assetId;
          return (
            <button
              key={clip.id}
              type="button"
              aria-label={`Move photo ${n} to position ${i + 1}`}
              disabled={clip.id === movingClipId}
              className="flex flex-col gap-1 rounded-md border border-border p-1 text-left text-xs disabled:opacity-40"
              onClick={() => onMove(i)}
            >
              <span className="font-semibold">{i + 1}</span>
              <div style={{ maxWidth: slotEdge }}>
                {asset ? (
                  <MediaThumbnail
                    asset={asset}
                    transform={clip.transform}
                    alt={name}
                    maxLongEdgePx={slotEdge}
                    clipDurationMs={clip.durationMs}
                    deferLoadUntilVisible
                  />
                ) : (
                  <div className="flex aspect-video items-center justify-center bg-black">Asset unavailable</div>
                )}
              </div>
              <span className="truncate" title={name}>
                {name}
              </span>
            </button>
          );
        })}
      </div>
    </ModalDialog>
  );
}
