import {
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  BookOpen,
  Check,
  Expand,
  FilePlus,
  Film,
  Folder,
  Grid2x2,
  Grid3x3,
  List,
  MousePointer2,
  Move,
  Music,
  Pause,
  Pencil,
  Play,
  Redo2,
  RefreshCcw,
  RotateCcw,
  RotateCw,
  Save,
  SaveAll,
  Scissors,
  Square,
  Trash2,
  Undo2,
  UnfoldHorizontal,
  X,
  ZoomIn,
  ZoomOut,
  type LucideIcon,
} from "lucide-react";

const glyphs = {
  play: Play,
  pause: Pause,
  film: Film,
  music: Music,
  filePlus: FilePlus,
  folder: Folder,
  save: Save,
  saveAs: SaveAll,
  trash: Trash2,
  pencil: Pencil,
  move: Move,
  xmark: X,
  check: Check,
  expand: Expand,
  arrowUp: ArrowUp,
  arrowDown: ArrowDown,
  arrowLeft: ArrowLeft,
  arrowRight: ArrowRight,
  zoomIn: ZoomIn,
  zoomOut: ZoomOut,
  cursor: MousePointer2,
  slice: Scissors,
  trim: UnfoldHorizontal,
  undo: Undo2,
  redo: Redo2,
  book: BookOpen,
  gridSmall: Grid3x3,
  gridMedium: Grid2x2,
  gridLarge: Square,
  listView: List,
  rotateLeft: RotateCcw,
  rotateRight: RotateCw,
  refreshCircle: RefreshCcw,
} satisfies Record<string, LucideIcon>;

export type AppIconName = keyof typeof glyphs;

export const appIconNames = Object.keys(glyphs) as AppIconName[];

export interface AppIconProps {
  name: AppIconName;
  size?: number;
  className?: string;
}

/** A decorative stroke glyph in the current text colour; never announced or focused. */
export function AppIcon({ name, size = 18, className }: AppIconProps) {
  const Glyph = glyphs[name];
  return (
    <Glyph
      size={size}
      strokeWidth={1.5}
      color="currentColor"
      aria-hidden="true"
      focusable="false"
      className={className}
    />
  );
}
