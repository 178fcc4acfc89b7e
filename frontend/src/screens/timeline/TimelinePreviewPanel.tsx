// The Timeline tab until the timeline workspace lands: the preview player
// with its height handle.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { displayHeight } from "../../preview/heightClamp";
import { PreviewHeightHandle } from "../../preview/PreviewHeightHandle";
import { PreviewPlayer } from "../../preview/PreviewPlayer";
import type { Project } from "../../project/types";
import { useProjectStore } from "../../store";

export function TimelinePreviewPanel({ project }: { project: Project }) {
  const store = useProjectStore();
  const container = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [dragPx, setDragPx] = useState<number | undefined>(undefined);

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const measure = () =>
      setSize({ width: element.clientWidth, height: window.innerHeight - element.getBoundingClientRect().top });
    measure();
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    observer?.observe(element);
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
        canvasFrameRef={frame}
        {...(shown !== undefined ? { displayHeightPx: shown } : {})}
      />
      <PreviewHeightHandle
        valuePx={shown ?? 0}
        containerWidthPx={size.width}
        containerHeightPx={size.height}
        measureHeightPx={measureHeightPx}
        onHeightChange={setDragPx}
        onHeightCommit={(px) => {
          setDragPx(undefined);
          store.updatePreviewSettings({ canvasHeightPx: px });
        }}
      />
    </div>
  );
}
