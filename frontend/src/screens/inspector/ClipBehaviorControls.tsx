import type { ReactNode } from "react";
import { IconButton } from "../../controls";
import type { Size } from "../../framing";
import { normalizeQuarterTurn } from "../../framing";
import type { ImageTransform, ImageTransitionOut } from "../../project/types";
import { formatRoundedMs, formatSeconds1, parseMsInput } from "../../utils/format";
import {
  changeTransitionType,
  clickDirection,
  clickZoomMotion,
  readDurationInput,
  rotateBy,
  startFraming,
  toKenBurns,
  toStatic,
  withStartFraming,
  ZOOM_SLIDER_MIN,
  ZOOM_SLIDER_STEP,
  zoomSliderMax,
  type TransitionType,
} from "./draft";
import { KenBurnsMotionPad } from "./KenBurnsMotionPad";

export interface ClipBehaviorControlsProps {
  clipId: string;
  mediaKind: "image" | "video";
  transform: ImageTransform;
  visualDimensions: Size | null;
  canvas: Size;
  durationMs: number;
  transition: ImageTransitionOut;
  volume: number;
  pauseMusic: boolean;
  durationEditable?: boolean;
  showDurationReset?: boolean;
  durationResetDisabled?: boolean;
  onTransformChange: (transform: ImageTransform) => void;
  onFillCanvas: () => void;
  onDurationCommit: (durationMs: number) => void;
  onResetDuration: () => void;
  onTransitionChange: (transition: ImageTransitionOut) => void;
  onVolumeChange: (volume: number) => void;
  onPauseMusicChange: (pauseMusic: boolean) => void;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <span className="text-xs font-medium text-text-muted">{label}</span>
      {children}
    </div>
  );
}

const fieldStyle = "rounded-md border border-border bg-surface px-2 py-1 text-sm text-text";

export function ClipBehaviorControls(props: ClipBehaviorControlsProps) {
  const { transform, mediaKind, canvas } = props;
  const U = mediaKind === "video" ? "Video" : "Image";
  const k = startFraming(transform);
  const zoomMax = zoomSliderMax(props.visualDimensions, canvas);
  const setFraming = (patch: Partial<typeof k>) => props.onTransformChange(withStartFraming(transform, { ...k, ...patch }));
  const transition = props.transition;

  return (
    <div className="flex flex-col gap-4" data-clip-id={props.clipId}>
      <Field label="Zoom">
        <input
          type="range"
          aria-label={`${U} zoom (1 is auto-fit)`}
          title="1 is auto-fit; lower values zoom out to 50% of auto-fit"
          min={ZOOM_SLIDER_MIN}
          max={zoomMax}
          step={ZOOM_SLIDER_STEP}
          value={k.scale}
          onChange={(e) => {
            const value = Number(e.target.value);
            if (Number.isFinite(value) && value > 0) setFraming({ scale: value });
          }}
        />
      </Field>
      <Field label="X position">
        <input
          type="range"
          aria-label={`${U} x position`}
          min={0}
          max={1}
          step={0.01}
          value={k.panX}
          onChange={(e) => setFraming({ panX: Number(e.target.value) })}
        />
      </Field>
      <Field label="Y position">
        <input
          type="range"
          aria-label={`${U} y position`}
          min={0}
          max={1}
          step={0.01}
          value={k.panY}
          onChange={(e) => setFraming({ panY: Number(e.target.value) })}
        />
      </Field>
      <div>
        <IconButton label="Fill canvas" icon="expand" showLabel onClick={props.onFillCanvas} />
      </div>
      <Field label={`Rotation (${normalizeQuarterTurn(transform.rotationDegrees ?? 0)}°)`}>
        <div className="flex gap-2">
          <IconButton
            label="Rotate counterclockwise"
            icon="rotateLeft"
            onClick={() => props.onTransformChange(rotateBy(transform, -90))}
          />
          <IconButton
            label="Rotate clockwise"
            icon="rotateRight"
            onClick={() => props.onTransformChange(rotateBy(transform, 90))}
          />
        </div>
      </Field>
      {mediaKind === "image" ? (
        <Field label="Animation">
          <select
            aria-label="Image animation mode"
            className={fieldStyle}
            value={transform.mode}
            onChange={(e) =>
              props.onTransformChange(e.target.value === "static" ? toStatic(transform) : toKenBurns(transform))
            }
          >
            <option value="static">Static</option>
            <option value="kenBurns">Zoom and Pan</option>
          </select>
          {transform.mode === "kenBurns" ? (
            <KenBurnsMotionPad
              transform={transform}
              onDirectionClick={(d) => props.onTransformChange(clickDirection(transform, d))}
              onZoomMotionClick={(z) => props.onTransformChange(clickZoomMotion(transform, z))}
            />
          ) : null}
        </Field>
      ) : null}
      {props.durationEditable !== false ? (
        <Field label="Duration (s)">
          <div className="flex items-center gap-2">
            <input
              key={props.durationMs}
              type="number"
              min={0}
              step={0.1}
              aria-label={`${U} clip duration`}
              className={fieldStyle}
              defaultValue={formatSeconds1(props.durationMs)}
              onBlur={(e) => {
                const ms = readDurationInput(e.target.value, props.durationMs);
                if (ms !== null) props.onDurationCommit(ms);
              }}
            />
            {props.showDurationReset ? (
              <IconButton
                label="Reset duration"
                icon="refreshCircle"
                title="Reset duration to timeline default"
                disabled={props.durationResetDisabled === true}
                onClick={props.onResetDuration}
              />
            ) : null}
          </div>
        </Field>
      ) : null}
      <Field label="Transition">
        <select
          aria-label={`${U} transition type`}
          className={fieldStyle}
          value={transition.type}
          onChange={(e) => props.onTransitionChange(changeTransitionType(transition, e.target.value as TransitionType))}
        >
          <option value="cut">Cut</option>
          <option value="dissolve">Dissolve</option>
          <option value="wipe">Wipe</option>
        </select>
      </Field>
      {transition.type !== "cut" ? (
        <Field label="Transition duration (ms)">
          <input
            key={transition.durationMs}
            type="number"
            min={0}
            step={1}
            aria-label={`${U} transition duration`}
            className={fieldStyle}
            defaultValue={formatRoundedMs(transition.durationMs)}
            onBlur={(e) => {
              const ms = parseMsInput(e.target.value);
              if (ms !== null && ms !== transition.durationMs) props.onTransitionChange({ ...transition, durationMs: ms });
            }}
          />
        </Field>
      ) : null}
      {transition.type === "wipe" ? (
        <Field label="Wipe direction">
          <select
            aria-label="Wipe direction"
            className={fieldStyle}
            value={transition.wipeDirection ?? "left"}
            onChange={(e) =>
              props.onTransitionChange({
                ...transition,
                wipeDirection: e.target.value as NonNullable<ImageTransitionOut["wipeDirection"]>,
              })
            }
          >
            <option value="left">Left</option>
            <option value="right">Right</option>
            <option value="up">Up</option>
            <option value="down">Down</option>
          </select>
        </Field>
      ) : null}
      {mediaKind === "video" ? (
        <>
          <Field label={`Volume (${Math.round(props.volume * 100)}%)`}>
            <input
              type="range"
              aria-label="Video clip volume"
              min={0}
              max={100}
              step={1}
              value={Math.round(props.volume * 100)}
              onChange={(e) => props.onVolumeChange(Number(e.target.value) / 100)}
            />
          </Field>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              aria-label="Pause music during video clip"
              checked={props.pauseMusic}
              onChange={(e) => props.onPauseMusicChange(e.target.checked)}
            />
            Pause music
          </label>
        </>
      ) : null}
    </div>
  );
}
