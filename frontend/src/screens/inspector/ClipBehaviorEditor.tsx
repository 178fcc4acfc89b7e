import { useState } from "react";
import { IconButton } from "../../controls";
import type { Size } from "../../framing";
import { canvasSizeForLongEdge } from "../../preview";
import type { ImageClip, MediaAsset } from "../../project/types";
import { pick, useProjectStore } from "../../store";
import { fileNameOf } from "../../utils/paths";
import { MediaThumbnail } from "../../thumbnails/MediaThumbnail";
import { ClipBehaviorControls } from "./ClipBehaviorControls";
import { CropOverlay } from "./CropOverlay";
import {
  durationResetDisabled,
  durationResetTarget,
  fillCanvas,
  initialDraft,
  setCropping,
  withInsets,
  type InspectorDraft,
  type SaveOptions,
} from "./draft";
import { FillCanvasConfirmDialog } from "./FillCanvasConfirmDialog";

export interface ClipBehaviorEditorProps {
  clip: ImageClip;
  asset: MediaAsset | undefined;
  maxLongEdgePx: number;
  durationEditable?: boolean;
  onCancel: () => void;
  onSave: (draft: InspectorDraft, options: SaveOptions | undefined) => void;
}

interface EditorState {
  clipId: string;
  draft: InspectorDraft;
  resetRequested: boolean;
  seenDurationMs: number;
  seenCustom: boolean;
  cropShown: boolean;
}

function freshState(clip: ImageClip, asset: MediaAsset | undefined): EditorState {
  const draft = initialDraft(clip, asset);
  return {
    clipId: clip.id,
    draft,
    resetRequested: false,
    seenDurationMs: clip.durationMs,
    seenCustom: clip.usesCustomDuration === true,
    cropShown: draft.transform.cropEnabled === true,
  };
}

export function ClipBehaviorEditor({
  clip,
  asset,
  maxLongEdgePx,
  durationEditable = true,
  onCancel,
  onSave,
}: ClipBehaviorEditorProps) {
  const { project } = useProjectStore(pick("project"));
  const [stored, setState] = useState(() => freshState(clip, asset));
  let state = stored;
  // Keyed by clip so that another clip's size is never used for this one.
  const [reported, setReported] = useState<{ clipId: string; size: Size | null } | null>(null);
  const picture = reported?.clipId === clip.id ? reported.size : null;
  const setPicture = (size: Size | null) => setReported({ clipId: clip.id, size });
  const [fillAsking, setFillAsking] = useState(false);

  // Adjusted while rendering (not in an effect) so that no frame shows a stale draft.
  if (state.clipId !== clip.id) {
    state = freshState(clip, asset);
    setState(state);
  } else if (
    !state.resetRequested &&
    (state.seenDurationMs !== clip.durationMs || state.seenCustom !== (clip.usesCustomDuration === true))
  ) {
    state = {
      ...state,
      draft: { ...state.draft, durationMs: clip.durationMs },
      seenDurationMs: clip.durationMs,
      seenCustom: clip.usesCustomDuration === true,
    };
    setState(state);
  }

  const { draft } = state;
  const patchDraft = (patch: Partial<InspectorDraft>) => setState((s) => ({ ...s, draft: { ...s.draft, ...patch } }));
  const isVideo = asset?.kind === "video";
  const noun = isVideo ? "Video" : "Photo";
  const name = asset ? fileNameOf(asset.path) : clip.assetId;
  const canvas = canvasSizeForLongEdge(maxLongEdgePx);
  const cropOn = draft.transform.cropEnabled === true;
  const resetTarget = durationResetTarget(asset, project?.timelineSettings.defaultPhotoDurationMs);

  const applyFill = () => {
    if (picture === null) return;
    setState((s) => ({
      ...s,
      draft: { ...s.draft, transform: fillCanvas(s.draft.transform, picture, canvas) },
      cropShown: false,
    }));
    setFillAsking(false);
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={`${noun} behavior editor`}
        className="grid max-h-full w-full max-w-5xl gap-5 overflow-auto rounded-xl border border-border bg-surface p-5 text-text shadow-2xl lg:grid-cols-[3fr_2fr]"
      >
        <div className="flex min-w-0 flex-col gap-3">
          <div className="min-w-0">
            <h2 className="text-lg font-semibold">{noun} behavior</h2>
            <p className="truncate text-sm text-text-muted" title={name}>
              {name}
            </p>
          </div>
          <div className="relative bg-black">
            {asset ? (
              <MediaThumbnail
                asset={asset}
                transform={draft.transform}
                alt={name}
                maxLongEdgePx={maxLongEdgePx}
                minCacheLongEdgePx={maxLongEdgePx}
                clipDurationMs={draft.durationMs}
                volume={draft.volume}
                showPlaybackControl={isVideo}
                onDimensionsReady={setPicture}
              />
            ) : (
              <div className="flex aspect-video items-center justify-center text-sm text-text-muted">
                Asset unavailable
              </div>
            )}
            {cropOn && state.cropShown ? (
              <CropOverlay
                insets={draft.transform.viewportInsets}
                onInsetsChange={(insets) =>
                  setState((s) => ({ ...s, draft: { ...s.draft, transform: withInsets(s.draft.transform, insets) } }))
                }
              />
            ) : null}
          </div>
          <div className="flex flex-wrap items-center gap-3">
            <button
              type="button"
              role="switch"
              aria-checked={cropOn}
              aria-label={cropOn ? "Cropping enabled" : "Enable cropping"}
              title={cropOn ? "Remove crop mask (settings kept for re-apply)" : "Apply crop mask to canvas edges"}
              className="flex items-center gap-2 text-sm"
              onClick={() =>
                setState((s) => ({
                  ...s,
                  draft: { ...s.draft, transform: setCropping(s.draft.transform, !cropOn) },
                  cropShown: !cropOn,
                }))
              }
            >
              <span
                aria-hidden="true"
                className={`inline-flex h-5 w-9 items-center rounded-full p-0.5 ${cropOn ? "bg-primary" : "bg-border"}`}
              >
                <span
                  className={`h-4 w-4 rounded-full bg-white transition-transform ${cropOn ? "translate-x-4" : ""}`}
                />
              </span>
              {cropOn ? "Cropping enabled" : "Enable cropping"}
            </button>
            <IconButton
              label={state.cropShown && cropOn ? "Editing crop area" : "Edit crop area"}
              icon="expand"
              showLabel
              pressed={state.cropShown && cropOn}
              tone={state.cropShown && cropOn ? "primary" : "default"}
              disabled={!cropOn}
              title={state.cropShown && cropOn ? "Hide crop handles" : "Show crop handles"}
              onClick={() => setState((s) => ({ ...s, cropShown: !s.cropShown }))}
            />
          </div>
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <ClipBehaviorControls
            clipId={clip.id}
            mediaKind={isVideo ? "video" : "image"}
            transform={draft.transform}
            visualDimensions={picture}
            canvas={canvas}
            durationMs={draft.durationMs}
            transition={draft.transitionOut}
            volume={draft.volume}
            pauseMusic={draft.pauseMusic}
            durationEditable={durationEditable}
            showDurationReset={durationEditable && !isVideo}
            durationResetDisabled={durationResetDisabled(
              resetTarget,
              state.resetRequested,
              draft.durationMs,
              clip.usesCustomDuration === true,
            )}
            onTransformChange={(transform) => patchDraft({ transform })}
            onFillCanvas={() => {
              if (picture === null) return;
              if (cropOn) setFillAsking(true);
              else applyFill();
            }}
            onDurationCommit={(durationMs) =>
              setState((s) => ({ ...s, resetRequested: false, draft: { ...s.draft, durationMs } }))
            }
            onResetDuration={() => {
              if (resetTarget === null) return;
              setState((s) => ({ ...s, resetRequested: true, draft: { ...s.draft, durationMs: resetTarget } }));
            }}
            onTransitionChange={(transitionOut) => patchDraft({ transitionOut })}
            onVolumeChange={(volume) => patchDraft({ volume })}
            onPauseMusicChange={(pauseMusic) => patchDraft({ pauseMusic })}
          />
          <div className="mt-auto flex justify-end gap-2">
            <IconButton label="Cancel" icon="xmark" showLabel onClick={onCancel} />
            <IconButton
              label="Save"
              icon="save"
              showLabel
              tone="primary"
              onClick={() => onSave(draft, state.resetRequested ? { resetDuration: true } : undefined)}
            />
          </div>
        </div>
      </div>
      {fillAsking ? <FillCanvasConfirmDialog onConfirm={applyFill} onCancel={() => setFillAsking(false)} /> : null}
    </div>
  );
}
