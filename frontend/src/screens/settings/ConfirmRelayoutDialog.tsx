import { ConfirmDialog } from "../../controls";
import type { VisualLayoutMode } from "../../project/types";
import { formatSeconds1 } from "../../utils";

export function relayoutQuestion(
  photoClipCount: number,
  nextMode: VisualLayoutMode,
  defaultPhotoDurationMs: number,
): string {
  const clips = photoClipCount === 1 ? "photo clip" : "photo clips";
  return nextMode === "match_audio"
    ? `Re-layout ${photoClipCount} ${clips} to match the music length? Video clips keep their current length.`
    : `Re-layout ${photoClipCount} ${clips} to ${formatSeconds1(defaultPhotoDurationMs)} seconds each? Video clips keep their current length.`;
}

export interface ConfirmRelayoutDialogProps {
  photoClipCount: number;
  nextMode: VisualLayoutMode;
  defaultPhotoDurationMs: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmRelayoutDialog({
  photoClipCount,
  nextMode,
  defaultPhotoDurationMs,
  onConfirm,
  onCancel,
}: ConfirmRelayoutDialogProps) {
  return (
    <ConfirmDialog
      label="Confirm timeline layout change"
      title="Re-layout timeline?"
      confirmLabel="Apply"
      tone="caution"
      onConfirm={onConfirm}
      onCancel={onCancel}
    >
      <p>{relayoutQuestion(photoClipCount, nextMode, defaultPhotoDurationMs)}</p>
    </ConfirmDialog>
  );
}
