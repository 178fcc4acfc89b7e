import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type Ref,
  type RefObject,
} from "react";
import { IconButton } from "../../controls";
import { requestPreviewAudio, requestPreviewFrame } from "../../native";
import { useOptionalEventLog } from "../../notices";
import { getPlatform } from "../../platform";
import type { Project } from "../../project/types";
import { effectiveTransitionMs } from "../../timeline/model";
import { useValueAfterPaint } from "../player/afterPaint";
import { audioSignature, previewAudioSegments } from "../sound/audioSegments";
import { canvasSizeForLongEdge, PREVIEW_ASPECT_RATIO } from "../picture/canvasSize";
import { pauseMusicSpans } from "../picture/framePlan";
import { previewComposition } from "../picture/playheadComposition";
import { PreviewController } from "../player/playerController";
import { previewMeasurements } from "../player/previewMeasurements";
import { sharedImageCache, sharedVideoFrameSource } from "../player/sharedCaches";
import { formatPreviewTime } from "./timeText";

export interface PreviewPlayerHandle {
  play(): void;
  pause(): void;
  scrub(ms: number): void;
  getPlayheadMs(): number;
}

export interface PreviewPlayerProps {
  project: Project;
  displayHeightPx?: number;
  canvasFrameRef?: RefObject<HTMLDivElement | null>;
  playheadMs?: number;
  onPlayheadChange?: (ms: number) => void;
  isPlaying?: boolean;
  onPlayingChange?: (playing: boolean) => void;
  ref?: Ref<PreviewPlayerHandle>;
}

/** A value kept by the parent when it gives both halves, else inside the player. */
function useControllable<T>(value: T | undefined, onChange: ((v: T) => void) | undefined, initial: T) {
  const [own, setOwn] = useState(initial);
  const controlled = value !== undefined && onChange !== undefined;
  return [controlled ? value : own, controlled ? onChange : setOwn] as const;
}

export function PreviewPlayer({
  project: currentProject,
  displayHeightPx,
  canvasFrameRef,
  playheadMs,
  onPlayheadChange,
  isPlaying,
  onPlayingChange,
  ref,
}: PreviewPlayerProps) {
  const project = useValueAfterPaint(currentProject);
  const [playhead, setPlayhead] = useControllable(playheadMs, onPlayheadChange, 0);
  const [playing, setPlaying] = useControllable(isPlaying, onPlayingChange, false);
  const eventLog = useOptionalEventLog();
  const appendEventRef = useRef(eventLog?.appendEvent);
  appendEventRef.current = eventLog?.appendEvent;
  const publishRef = useRef(setPlayhead);
  publishRef.current = setPlayhead;
  const setPlayingRef = useRef(setPlaying);
  setPlayingRef.current = setPlaying;

  const canvas = useMemo(
    () => canvasSizeForLongEdge(project.previewSettings.maxLongEdgePx),
    [project.previewSettings.maxLongEdgePx],
  );
  const composition = useMemo(() => previewComposition(project), [project]);
  const library = project.library;
  const total = composition.totalDurationMs;
  const audioSegments = useMemo(
    () => previewAudioSegments(composition.audioSegments, library),
    [composition.audioSegments, library],
  );
  const signature = useMemo(() => audioSignature(audioSegments), [audioSegments]);
  const pauseSpans = useMemo(
    () => pauseMusicSpans(project.timeline.imageClips, effectiveTransitionMs),
    [project.timeline.imageClips],
  );

  const [controller] = useState(() => {
    const measure = previewMeasurements();
    return new PreviewController({
      resolveSrc: (path) => getPlatform().localFileUrl(path),
      extractFrame: (path, seekSec) => requestPreviewFrame(path, seekSec),
      extractAudio: (path, window) => requestPreviewAudio(path, undefined, window),
      onMutedAudio: (clipId, message) =>
        appendEventRef.current?.({
          kind: "warning",
          message: `Preview muted audio for clip ${clipId}: ${message}`,
          clipId,
        }),
      imageCache: sharedImageCache,
      videoSource: sharedVideoFrameSource(),
      publish: (ms) => publishRef.current(ms),
      setPlaying: (p) => setPlayingRef.current(p),
      ...(measure ? { onFrameTime: measure.frame, onSkewMeasured: measure.skew } : {}),
    });
  });
  controller.setInputs({ composition, library, canvas, audioSegments, pauseSpans });

  useImperativeHandle(
    ref,
    () => ({
      play: () => controller.play(),
      pause: () => controller.pause(),
      scrub: (ms) => controller.scrub(ms),
      getPlayheadMs: () => controller.livePlayhead,
    }),
    [controller],
  );

  const canvasRef = useCallback((element: HTMLCanvasElement | null) => controller.attachCanvas(element), [controller]);

  useEffect(() => () => controller.dispose(), [controller]);

  // The playhead input; the player's own publications come back here too.
  useEffect(() => controller.playheadInputChanged(playhead), [controller, playhead]);

  const previousPlaying = useRef(false);
  useEffect(() => {
    const previous = previousPlaying.current;
    previousPlaying.current = playing;
    if (previous !== playing) controller.playingInputChanged(playing, previous);
  }, [controller, playing]);

  useEffect(() => {
    if (playhead > total) controller.scrub(total);
  }, [controller, playhead, total]);

  const firstProject = useRef(true);
  useEffect(() => {
    if (firstProject.current) {
      firstProject.current = false;
      return;
    }
    controller.projectChanged(library, project.timeline.imageClips);
  }, [controller, library, project.timeline]);

  useEffect(() => {
    controller.rebuildEngine(audioSegments);
    // The engine changes only with the sound's signature.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [controller, signature]);

  useEffect(() => controller.setMasterGain(composition.masterGain), [controller, composition.masterGain]);

  useEffect(() => {
    if (!playing) controller.draw();
  }, [controller, composition.videoSegments, canvas, library, playing, playhead]);

  const height = displayHeightPx ?? project.previewSettings.canvasHeightPx ?? undefined;
  const frameStyle =
    height !== undefined
      ? { height: `${height}px`, width: "auto", aspectRatio: PREVIEW_ASPECT_RATIO }
      : { width: "100%", aspectRatio: PREVIEW_ASPECT_RATIO };

  return (
    <section aria-label="Preview player" className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold text-text">Preview</h3>
        <span className="text-sm text-text-muted tabular-nums" data-testid="preview-time">
          {`${formatPreviewTime(playhead)} / ${formatPreviewTime(total)}`}
        </span>
      </div>
      <div className="flex items-center justify-center overflow-hidden rounded-lg border border-border bg-black">
        <div ref={canvasFrameRef} data-preview-canvas-frame="true" style={frameStyle} className="max-w-full">
          <canvas
            ref={canvasRef}
            width={canvas.width}
            height={canvas.height}
            aria-label="Tessavolta preview canvas"
            className="block h-full w-full"
          />
        </div>
      </div>
      <div className="flex items-center gap-3">
        <IconButton
          label={playing ? "Pause preview" : "Play preview"}
          icon={playing ? "pause" : "play"}
          onClick={() => controller.toggle()}
        />
        <input
          type="range"
          aria-label="Preview scrubber"
          min={0}
          max={Math.max(total, 1)}
          step={1}
          value={Math.round(playhead)}
          onChange={(event) => controller.scrub(Number(event.target.value))}
          className="flex-1"
        />
      </div>
    </section>
  );
}

PreviewPlayer.displayName = "PreviewPlayer";
