import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { compositionTotalMs } from "../../composition/build";
import { IconButton } from "../../controls";
import type { Project } from "../../project/types";
import { effectiveTransitionMs, type TimelineOp, type TrackKind } from "../../timeline";
import { formatClockMs } from "../../utils/format";
import { drawnRangeAnchor, sliceAtMs, TimelineGeometry as G } from "./geometry";
import { TimelineToolbar, type TimelineEditMode } from "./TimelineToolbar";
import { TimelineTrack } from "./TimelineTrack";
import { beginTrimDrag, moveTrimDrag, trimDragOperation, type TrimEdge } from "./trimDrag";
import { createTrimDragStore } from "./trimDragStore";

export interface TimelineEditorProps {
  project: Project;
  playheadMs: number;
  onPlayheadChange: (ms: number) => void;
  selectedClipId: string | null;
  onSelectClip: (clipId: string | null) => void;
  onApplyOp: (op: TimelineOp) => void;
  onTimelineZoomChange: (index: number) => void;
  editMode: TimelineEditMode | null;
  onEditModeChange: (mode: TimelineEditMode | null) => void;
  onSplitClip: (clipId: string, atMs: number) => void;
  onDeleteSelected: () => void;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  onMasterVolumeChange: (volume: number) => void;
  isPlaying: boolean;
}

/** Left padding of the tracks' content inside the scroller. */
const TRACKS_PADDING_PX = 8;

/**
 * Only blocks near the visible stretch of the tracks are drawn: a long
 * project holds thousands, and drawing them all would make every scroll,
 * drag and edit cost as much as the whole timeline. One viewport is drawn
 * on either side, so a fast scroll does not show gaps.
 */
function drawnRange(scrollLeft: number, viewportWidth: number): { from: number; to: number } {
  const width = viewportWidth > 0 ? viewportWidth : typeof window === "undefined" ? 4096 : window.innerWidth;
  const left = scrollLeft - TRACKS_PADDING_PX;
  return { from: left - width, to: left + 2 * width };
}

export function TimelineEditor(props: TimelineEditorProps) {
  const { project, playheadMs, editMode } = props;
  const { timeline, library } = project;
  const zoomIndex = project.previewSettings.timelineZoomIndex;
  const scale = G.scale(zoomIndex);
  const totalMs = compositionTotalMs(timeline);
  const trackWidthPx = G.trackWidthPx(totalMs, scale);
  const imageLayouts = useMemo(() => G.imageLayouts(timeline.imageClips, scale), [timeline.imageClips, scale]);
  const songLayouts = useMemo(() => G.songLayouts(timeline.songClips, scale), [timeline.songClips, scale]);
  const empty = timeline.imageClips.length === 0 && timeline.songClips.length === 0;

  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  // Which block is dragged is state of the editor; where its edge is while the
  // pointer moves lives in the store, which only that block follows.
  const [dragStore] = useState(createTrimDragStore);
  const [draggedClip, setDraggedClip] = useState<{ clipId: string; track: TrackKind } | null>(null);
  const [viewport, setViewport] = useState({ left: 0, width: 0 });
  const latest = useRef(props);
  latest.current = props;

  // Follow the visible stretch of the tracks, at most once a frame.
  useEffect(() => {
    const node = scroller.current;
    if (!node) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const width = node.clientWidth;
      const left = drawnRangeAnchor(node.scrollLeft, width);
      setViewport((current) => (current.left === left && current.width === width ? current : { left, width }));
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    node.addEventListener("scroll", schedule, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(schedule);
    observer?.observe(node);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      node.removeEventListener("scroll", schedule);
      observer?.disconnect();
    };
  }, [empty]);
  const drawn = drawnRange(viewport.left, viewport.width);

  // Re-anchor the scroll offset on the playhead whenever the scale changes.
  const previousScale = useRef(scale);
  useLayoutEffect(() => {
    const from = previousScale.current;
    previousScale.current = scale;
    const node = scroller.current;
    if (!node || from === scale) return;
    node.scrollLeft = G.anchoredScrollLeft(latest.current.playheadMs, from, scale, node.scrollLeft);
  }, [scale]);

  // While playing, keep the playhead in view.
  useLayoutEffect(() => {
    const node = scroller.current;
    if (!node || !props.isPlaying) return;
    const next = G.followScrollLeft(
      node.clientWidth,
      node.scrollWidth - node.clientWidth,
      node.scrollLeft,
      TRACKS_PADDING_PX + playheadMs * scale,
    );
    if (next !== null) node.scrollLeft = next;
  }, [playheadMs, scale, props.isPlaying]);

  // A drag is shown only in trim mode; leaving trim mode drops it without an edit.
  useEffect(() => {
    if (editMode === "trim") return;
    dragStore.set(null);
    setDraggedClip(null);
  }, [editMode, dragStore]);

  const dragging = draggedClip !== null;
  useEffect(() => {
    if (!dragging) return;
    const onMove = (event: MouseEvent) => {
      const drag = dragStore.get();
      if (!drag) return;
      const { project: p } = latest.current;
      dragStore.set(
        moveTrimDrag(drag, event.clientX, G.scale(p.previewSettings.timelineZoomIndex), p.timeline, p.library),
      );
    };
    const onUp = (event: MouseEvent) => {
      const drag = dragStore.get();
      if (!drag) return;
      const { project: p } = latest.current;
      const final = moveTrimDrag(
        drag,
        event.clientX,
        G.scale(p.previewSettings.timelineZoomIndex),
        p.timeline,
        p.library,
      );
      dragStore.set(null);
      setDraggedClip(null);
      const op = trimDragOperation(final);
      if (op) latest.current.onApplyOp(op);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [dragging, dragStore]);

  const seekTo = (clientX: number) => {
    const node = content.current;
    if (!node || empty) return;
    const x = clientX - node.getBoundingClientRect().left;
    props.onPlayheadChange(Math.min(totalMs, Math.max(0, G.pxToMs(x, scale))));
  };

  // Stable handlers, so that the memoised blocks repaint only when their own clip changes.
  const onClipClick = useCallback((clipId: string, durationMs: number, event: ReactMouseEvent<HTMLDivElement>) => {
    const p = latest.current;
    if (p.editMode === null) return; // the click goes on to the tracks area and seeks
    event.stopPropagation();
    if (p.editMode === "slice") {
      const { timeline: t } = p.project;
      const clip = t.imageClips.find((c) => c.id === clipId) ?? t.songClips.find((c) => c.id === clipId);
      if (!clip) return;
      const blockScale = G.scale(p.project.previewSettings.timelineZoomIndex);
      const x = event.clientX - event.currentTarget.getBoundingClientRect().left;
      p.onSplitClip(clipId, sliceAtMs(G.pxToMs(x, blockScale), durationMs, effectiveTransitionMs(clip.transitionOut)));
      return;
    }
    p.onSelectClip(clipId);
  }, []);

  const onTrimStart = useCallback(
    (track: TrackKind, clipId: string, leftPx: number, edge: TrimEdge, event: ReactMouseEvent<HTMLButtonElement>) => {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      const { timeline: t } = latest.current.project;
      const clip = (track === "song" ? t.songClips : t.imageClips).find((c) => c.id === clipId);
      if (!clip) return;
      dragStore.set(beginTrimDrag(clip, track, edge, event.clientX, leftPx));
      setDraggedClip({ clipId, track });
    },
    [dragStore],
  );
  const onImageTrimStart = useCallback(
    (clipId: string, leftPx: number, edge: TrimEdge, event: ReactMouseEvent<HTMLButtonElement>) =>
      onTrimStart("image", clipId, leftPx, edge, event),
    [onTrimStart],
  );
  const onSongTrimStart = useCallback(
    (clipId: string, leftPx: number, edge: TrimEdge, event: ReactMouseEvent<HTMLButtonElement>) =>
      onTrimStart("song", clipId, leftPx, edge, event),
    [onTrimStart],
  );

  const cursor = editMode === "slice" ? "cursor-crosshair" : editMode === "trim" ? "cursor-ew-resize" : "";
  return (
    <section
      aria-label="Timeline"
      className="flex min-h-0 flex-col gap-2 rounded-xl border border-border bg-surface px-3 py-2"
      onClick={(event) => {
        if (event.target === event.currentTarget) props.onSelectClip(null);
      }}
    >
      <header className="flex flex-wrap items-center gap-3">
        <h2 className="text-sm font-semibold text-text">Timeline</h2>
        <TimelineToolbar
          editMode={editMode}
          onEditModeChange={props.onEditModeChange}
          showDelete={editMode === "select"}
          deleteDisabled={props.selectedClipId === null}
          onDelete={props.onDeleteSelected}
          canUndo={props.canUndo}
          canRedo={props.canRedo}
          onUndo={props.onUndo}
          onRedo={props.onRedo}
          masterVolume={project.timelineSettings.masterVolume}
          onMasterVolumeChange={props.onMasterVolumeChange}
        />
        <div className="ml-auto flex items-center gap-3">
          <div role="group" aria-label="Timeline zoom" className="flex items-center gap-1">
            <IconButton
              label="Zoom out"
              icon="zoomOut"
              disabled={!G.canZoomOut(zoomIndex)}
              onClick={() => props.onTimelineZoomChange(G.step(zoomIndex, -1))}
            />
            <span aria-live="polite" className="w-16 text-center text-xs text-text-muted">
              {G.label(zoomIndex)}
            </span>
            <IconButton
              label="Zoom in"
              icon="zoomIn"
              disabled={!G.canZoomIn(zoomIndex)}
              onClick={() => props.onTimelineZoomChange(G.step(zoomIndex, 1))}
            />
          </div>
          <span aria-label="Timeline time" className="font-mono text-xs text-text-muted tabular-nums">
            {formatClockMs(playheadMs)} / {formatClockMs(totalMs)}
          </span>
        </div>
      </header>
      <div
        ref={scroller}
        aria-label="Timeline tracks"
        className={`overflow-x-auto rounded-lg border border-border bg-bg py-2 ${cursor}`}
        style={{ paddingLeft: TRACKS_PADDING_PX, paddingRight: TRACKS_PADDING_PX }}
        onClick={(event) => seekTo(event.clientX)}
      >
        {empty ? (
          <p aria-label="Timeline empty state" className="p-4 text-sm text-text-muted">
            Import audio or visuals to populate the timeline
          </p>
        ) : (
          <div ref={content} className="relative flex flex-col gap-1" style={{ width: trackWidthPx }}>
            <div
              aria-hidden="true"
              className="pointer-events-none absolute top-0 bottom-0 z-[60] w-0.5 bg-yellow"
              style={{ left: playheadMs * scale }}
            />
            {(
              [
                ["Images", "image", imageLayouts, timeline.imageClips, onImageTrimStart],
                ["Audio", "song", songLayouts, timeline.songClips, onSongTrimStart],
              ] as const
            ).map(([label, track, layouts, clips, onTrackTrimStart]) => (
              <TimelineTrack
                key={track}
                label={label}
                track={track}
                layouts={layouts}
                library={library}
                clips={clips}
                trackWidthPx={trackWidthPx}
                selectedClipId={props.selectedClipId}
                editMode={editMode}
                scale={scale}
                draggedClipId={draggedClip?.track === track ? draggedClip.clipId : null}
                trimDragStore={dragStore}
                drawnFromPx={drawn.from}
                drawnToPx={drawn.to}
                onClipClick={onClipClick}
                onTrimStart={onTrackTrimStart}
              />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}
