import type { MouseEventHandler } from "react";
import { AppIcon, type AppIconName } from "./AppIcon";
import { dangerButtonStyle, primaryButtonStyle, secondaryButtonStyle } from "./buttonStyles";

export type IconButtonTone = "default" | "primary" | "danger";

export interface IconButtonProps {
  label: string;
  icon: AppIconName;
  title?: string;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  onMouseDown?: MouseEventHandler<HTMLButtonElement>;
  disabled?: boolean;
  pressed?: boolean;
  showLabel?: boolean;
  tone?: IconButtonTone;
  className?: string;
}

function toneStyle(tone: IconButtonTone): string {
  switch (tone) {
    case "danger":
      return dangerButtonStyle("sm");
    case "primary":
      return primaryButtonStyle("sm");
    default:
      return secondaryButtonStyle("sm");
  }
}

export function IconButton({
  label,
  icon,
  title,
  onClick,
  onMouseDown,
  disabled = false,
  pressed = false,
  showLabel = false,
  tone = "default",
  className,
}: IconButtonProps) {
  const classes = [toneStyle(tone), className].filter(Boolean).join(" ");
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={pressed}
      title={title}
      disabled={disabled}
      onClick={onClick}
      onMouseDown={onMouseDown}
      className={classes}
    >
      <AppIcon name={icon} size={16} />
      {showLabel ? <span>{label}</span> : null}
    </button>
  );
}
