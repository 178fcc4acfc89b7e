import { IconButton, type AppIconName } from "../../controls";
import type { ImageTransform, KenBurnsDirection, ZoomMotion } from "../../project/types";
import { motionOf, possibleMotions } from "./draft";

export const UNAVAILABLE_MOTION_TOOLTIP = "Unavailable because of the current framing settings";

export interface MotionButtonProps {
  label: string;
  icon: AppIconName;
  selected: boolean;
  disabled: boolean;
  onClick: () => void;
}

export function MotionButton({ label, icon, selected, disabled, onClick }: MotionButtonProps) {
  const button = (
    <IconButton
      label={label}
      icon={icon}
      pressed={selected}
      tone={selected ? "primary" : "default"}
      disabled={disabled}
      onClick={onClick}
    />
  );
  // A disabled button gets no pointer events, so the explanation sits on a wrapper.
  return disabled ? (
    <span title={UNAVAILABLE_MOTION_TOOLTIP} className="inline-flex">
      {button}
    </span>
  ) : (
    button
  );
}

const DIRECTIONS: ReadonlyArray<{ d: KenBurnsDirection; label: string; icon: AppIconName; cell: string }> = [
  { d: "up", label: "Pan up", icon: "arrowUp", cell: "col-start-2 row-start-1" },
  { d: "left", label: "Pan left", icon: "arrowLeft", cell: "col-start-1 row-start-2" },
  { d: "right", label: "Pan right", icon: "arrowRight", cell: "col-start-3 row-start-2" },
  { d: "down", label: "Pan down", icon: "arrowDown", cell: "col-start-2 row-start-3" },
];

export interface KenBurnsMotionPadProps {
  transform: ImageTransform;
  onDirectionClick: (direction: KenBurnsDirection) => void;
  onZoomMotionClick: (zoomMotion: ZoomMotion) => void;
}

export function KenBurnsMotionPad({ transform, onDirectionClick, onZoomMotionClick }: KenBurnsMotionPadProps) {
  const motion = motionOf(transform);
  const possible = possibleMotions(transform);
  return (
    <div className="flex flex-col gap-2">
      <span className="text-xs font-medium text-text-muted">Direction</span>
      <div className="grid w-32 grid-cols-3 grid-rows-3 gap-1">
        {DIRECTIONS.map(({ d, label, icon, cell }) => (
          <div key={d} className={cell}>
            <MotionButton
              label={label}
              icon={icon}
              selected={motion.direction === d}
              disabled={!possible[d]}
              onClick={() => onDirectionClick(d)}
            />
          </div>
        ))}
      </div>
      <span className="text-xs font-medium text-text-muted">Zoom motion</span>
      <div className="flex gap-1">
        <MotionButton
          label="Zoom in"
          icon="zoomIn"
          selected={motion.zoomMotion === "in"}
          disabled={!possible.zoomIn}
          onClick={() => onZoomMotionClick("in")}
        />
        <MotionButton
          label="Zoom out"
          icon="zoomOut"
          selected={motion.zoomMotion === "out"}
          disabled={!possible.zoomOut}
          onClick={() => onZoomMotionClick("out")}
        />
      </div>
    </div>
  );
}
