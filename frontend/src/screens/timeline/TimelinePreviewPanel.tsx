// The preview player above the timeline's tracks, with its height handle.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { displayHeight } from "../../preview/ui/heightClamp";
import { PreviewHeightHandle } from "../../preview/ui/PreviewHeightHandle";
import { PreviewPlayer } from "../../preview/ui/PreviewPlayer";
import type { Project } from "../../project/types";
import { pick, useProjectStore } from "../../store";

export interface TimelinePreviewPanelProps {
  project: Project;
  playheadMs?: number;
  onPlayheadChange?: (ms: number) => void;
  isPlaying?: boolean;
  onPlayingChange?: (playing: boolean) => void;
}

export function TimelinePreviewPanel({
  project,
  playheadMs,
  onPlayheadChange,
  isPlaying,
  onPlayingChange,
}: TimelinePreviewPanelProps) {
  const store = useProjectStore(pick("registerPendingDraft", "updatePreviewSettings"));
  // A height drag in progress is unsaved work: closing the app asks about it.
  const draftRegistered = useRef(false);
  const registerPendingDraft = store.registerPendingDraft;
  useEffect(
    () => () => {
      if (draftRegistered.current) registerPendingDraft(-1);
      draftRegistered.current = false;
    },
    [registerPendingDraft],
  );
  const container = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [dragPx, setDragPx] = useState<number | undefined>(undefined);

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    // The room is what the workspace shows below the panel's top, not the
    // window's: the application's footer lies below the workspace.
    const workspace = element.parentElement;
    const measure = () => {
      const top = element.getBoundingClientRect().top + (workspace?.scrollTop ?? 0);
      const bottom = workspace ? workspace.getBoundingClientRect().bottom : window.innerHeight;
      setSize({ width: element.clientWidth, height: bottom - top });
    };
    measure();
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    observer?.observe(element);
    if (workspace) observer?.observe(workspace);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);

  const stored = project.previewSettings.canvasHeightPx;
  const shown = dragPx ?? displayHeight(stored, size.width, size.height);
  const measureHeightPx = useCallback(() => frame.current?.getBoundingClientRect().height ?? 0, []);

  return (
    <div ref={container} className="flex flex-col gap-1">
      <PreviewPlayer
        project={project}
        {...(playheadMs !== undefined && onPlayheadChange ? { playheadMs, onPlayheadChange } : {})}
        {...(isPlaying !== undefined && onPlayingChange ? { isPlaying, onPlayingChange } : {})}
        canvasFrameRef={frame}
        {...(shown !== undefined ? { displayHeightPx: shown } : {})}
      />
      <PreviewHeightHandle
        valuePx={shown ?? 0}
        containerWidthPx={size.width}
        containerHeightPx={size.height}
        measureHeightPx={measureHeightPx}
        onHeightChange={(px) => {
          if (!draftRegistered.current) {
            draftRegistered.current = true;
            registerPendingDraft(1);
          }
          setDragPx(px);
        }}
        onHeightCommit={(px) => {
          if (draftRegistered.current) {
            draftRegistered.current = false;
            registerPendingDraft(-1);
          }
          setDragPx(undefined);
          store.updatePreviewSettings({ canvasHeightPx: px });
        }}
      />
    </div>
  );
}
