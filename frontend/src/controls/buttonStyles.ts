// Class lists of the five button looks. Colours come from the theme tokens
// (bg-primary, text-secondary, ...), so a palette change needs no edit here.

export type ButtonSize = "md" | "sm";

const base =
  "inline-flex items-center justify-center gap-1.5 border font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50";

const sizes: Record<ButtonSize, string> = {
  md: "rounded-lg px-3 py-1.5 text-sm",
  sm: "rounded-md px-2 py-1 text-xs",
};

function buttonStyle(size: ButtonSize, colours: string): string {
  return `${base} ${sizes[size]} ${colours}`;
}

export function primaryButtonStyle(size: ButtonSize = "md"): string {
  return buttonStyle(size, "bg-primary border-primary/50 text-white hover:bg-primary-hover");
}

export function secondaryButtonStyle(size: ButtonSize = "md"): string {
  return buttonStyle(size, "bg-transparent border-secondary text-secondary hover:bg-secondary-soft");
}

export function yellowButtonStyle(size: ButtonSize = "md"): string {
  return buttonStyle(size, "bg-yellow border-yellow text-bg hover:bg-yellow-hover");
}

export function neutralButtonStyle(size: ButtonSize = "md"): string {
  return buttonStyle(size, "bg-transparent border-border text-text hover:bg-yellow-soft");
}

/** For a step that removes something. */
export function dangerButtonStyle(size: ButtonSize = "md"): string {
  return buttonStyle(size, "bg-red-500/10 border-red-500/70 text-red-300 hover:bg-red-500/20");
}
