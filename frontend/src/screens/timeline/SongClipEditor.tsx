import { useState } from "react";
import { IconButton } from "../../controls";
import type { MediaAsset, SongClip, SongTransitionOut } from "../../project/types";
import { ModalDialog } from "../../store";
import { formatRoundedMs, parseMsInput } from "../../utils/format";
import { fileNameOf } from "../../utils/paths";
import { initialSongDraft, songDurationMax, withSongTransitionType, type SongDraft } from "./songDraft";

export interface SongClipEditorProps {
  clip: SongClip;
  asset: MediaAsset | undefined;
  onCancel: () => void;
  onSave: (draft: SongDraft) => void;
}

const fieldStyle = "w-full rounded-md border border-border bg-bg px-2 py-1 text-sm text-text";

/** A millisecond field read when it loses focus; rebuilt whenever the value it shows changes. */
function MsField({ label, value, onChange }: { label: string; value: number; onChange: (ms: number) => void }) {
  return (
    <input
      key={value}
      type="number"
      min={0}
      aria-label={label}
      className={fieldStyle}
      defaultValue={formatRoundedMs(value)}
      onBlur={(event) => {
        const ms = parseMsInput(event.target.value);
        if (ms !== null) onChange(ms);
      }}
    />
  );
}

export function SongClipEditor({ clip, asset, onCancel, onSave }: SongClipEditorProps) {
  const [draft, setDraft] = useState<SongDraft>(() => initialSongDraft(clip));
  const max = songDurationMax(clip, asset);
  const name = asset ? fileNameOf(asset.path) : clip.assetId;
  const fade = draft.transitionOut.type === "fade";
  return (
    <ModalDialog
      label="Song clip settings"
      title={
        <span className="flex flex-col">
          <span>Song settings</span>
          <span className="truncate text-xs font-normal text-text-muted" title={name}>
            {name}
          </span>
        </span>
      }
      actions={
        <>
          <IconButton label="Cancel" icon="xmark" showLabel onClick={onCancel} />
          <IconButton label="Save" icon="save" tone="primary" showLabel onClick={() => onSave(draft)} />
        </>
      }
    >
      <label className="flex flex-col gap-1">
        <span>Duration (ms, max {formatRoundedMs(max)})</span>
        <MsField
          label="Song clip duration"
          value={draft.durationMs}
          onChange={(ms) => setDraft((d) => ({ ...d, durationMs: Math.min(ms, max) }))}
        />
      </label>
      <label className="flex flex-col gap-1">
        <span>Transition</span>
        <select
          aria-label="Song transition type"
          className={fieldStyle}
          value={draft.transitionOut.type}
          onChange={(event) =>
            setDraft((d) => withSongTransitionType(d, event.target.value as SongTransitionOut["type"]))
          }
        >
          <option value="cut">Cut</option>
          <option value="fade">Fade</option>
        </select>
      </label>
      {fade ? (
        <label className="flex flex-col gap-1">
          <span>Fade duration (ms)</span>
          <MsField
            label="Song fade duration"
            value={draft.transitionOut.durationMs}
            onChange={(ms) => setDraft((d) => ({ ...d, transitionOut: { type: "fade", durationMs: ms } }))}
          />
        </label>
      ) : null}
      <label className="flex flex-col gap-1">
        <span>Fade in (ms)</span>
        <MsField
          label="Song fade in"
          value={draft.audioParams.fadeInMs}
          onChange={(ms) => setDraft((d) => ({ ...d, audioParams: { ...d.audioParams, fadeInMs: ms } }))}
        />
      </label>
      <label className="flex flex-col gap-1">
        <span>Fade out (ms)</span>
        <MsField
          label="Song fade out"
          value={draft.audioParams.fadeOutMs}
          onChange={(ms) => setDraft((d) => ({ ...d, audioParams: { ...d.audioParams, fadeOutMs: ms } }))}
        />
      </label>
    </ModalDialog>
  );
}
