// The live side of the preview player: the playhead the animation works on,
// the drawing routine, the video elements, the audio engine and the
// animation-frame loop. The React component feeds it the project and hands
// its publications back to the rest of the interface.
import type { CompositionIrInput } from "../../composition";
import type { ExtractPreviewFrameResult } from "../../native";
import { assetIndexOf, type Library } from "../../timeline/model";
import { AUDIO_WINDOW_SEC, PreviewAudioEngine, type ExtractAudio, type SkewSample } from "../sound/audioEngine";
import type { PreviewAudioSegment } from "../sound/audioSegments";
import { DecodedAudioStore } from "../sound/decodedAudio";
import { advancePlayhead, shouldPublish } from "./clock";
import { paintDissolve, paintFrame, paintPlaceholder, paintWipe, type FrameSource } from "../picture/framePainter";
import {
  framePlanAt,
  planSlots,
  slotPaintParams,
  UNAVAILABLE_MESSAGE,
  type FramePlan,
  type FrameSlot,
} from "../picture/framePlan";
import type { ImageCache } from "../picture/imageCache";
import { PREFETCH_LOOKAHEAD_MS, prefetchAround } from "../picture/prefetch";
import { frameRequestFor, frameSourceAt, mayStartVideoPlayback, transitionSourceMode } from "../picture/previewability";
import type { VideoFrameSource } from "../picture/videoFrameSource";

export interface PlayerDeps {
  resolveSrc: (path: string) => string;
  extractFrame: (path: string, seekSec: number) => Promise<ExtractPreviewFrameResult>;
  extractAudio: ExtractAudio;
  onMutedAudio: (clipId: string, message: string) => void;
  imageCache: (canvas: { width: number; height: number }) => ImageCache;
  videoSource: VideoFrameSource;
  /** Publishes a playhead to the rest of the interface. */
  publish: (ms: number) => void;
  setPlaying: (playing: boolean) => void;
  requestFrame?: (fn: (time: number) => void) => number;
  cancelFrame?: (id: number) => void;
  /** Measurement hooks; absent outside benchmarks. */
  onFrameTime?: (deltaMs: number) => void;
  onSkewMeasured?: (sample: SkewSample) => void;
}

export interface PlayerInputs {
  composition: CompositionIrInput;
  library: Library;
  canvas: { width: number; height: number };
  audioSegments: PreviewAudioSegment[];
  pauseSpans: Array<[number, number]>;
}

export class PreviewController {
  livePlayhead = 0;
  livePlaying = false;
  /** "internal" right after the player published a playhead itself. */
  changeMark: "internal" | "external" = "external";
  private drawCounter = 0;
  private lastPublishedAt: number | undefined;
  private lastShowedPicture = false;
  private usedClips = new Set<string>();
  private engine: PreviewAudioEngine | undefined;
  private masterGain = 1;
  /** Windows of sound near the playheads, kept across engine rebuilds. */
  private readonly decodedStore = DecodedAudioStore.ofWindows();
  /** The library the picture caches were last checked against, and its files' fingerprints. */
  private checkedLibrary: Library | undefined;
  private fingerprints: ReadonlyMap<string, string | undefined> = new Map();
  private context: CanvasRenderingContext2D | null = null;
  private canvas: HTMLCanvasElement | null = null;
  private inputs: PlayerInputs | undefined;
  private pendingFrame: number | undefined;
  private lastFrameTime: number | undefined;
  private readonly deps: PlayerDeps;

  constructor(deps: PlayerDeps) {
    this.deps = deps;
  }

  private images(): ImageCache {
    return this.deps.imageCache(this.inputs?.canvas ?? { width: 1280, height: 720 });
  }

  get total(): number {
    return this.inputs?.composition.totalDurationMs ?? 0;
  }

  attachCanvas(canvas: HTMLCanvasElement | null): void {
    this.canvas = canvas;
    this.context = canvas?.getContext("2d") ?? null;
  }

  /**
   * The canvas names the playhead of the last picture it shows whole (every
   * source there drawn at that time), so a reader of the canvas can wait for
   * the picture of a time rather than guess how long a decode takes.
   */
  private markPainted(t: number): void {
    if (this.canvas?.dataset) this.canvas.dataset.paintedMs = String(Math.round(t));
  }

  setInputs(inputs: PlayerInputs): void {
    this.inputs = inputs;
  }

  // --- publishing -----------------------------------------------------------

  /** The playhead input as last seen; publishing it again changes nothing and comes back as no change. */
  private inputPlayhead = 0;

  private publishPlayhead(value: number, frameTime: number, immediate: boolean): void {
    if (!immediate && !shouldPublish(frameTime, this.lastPublishedAt)) return;
    this.lastPublishedAt = frameTime;
    this.publishNow(value);
  }

  private publishNow(value: number): void {
    if (value !== this.inputPlayhead) this.changeMark = "internal";
    this.deps.publish(value);
  }

  // --- operations offered to the parent ---------------------------------------

  scrub(ms: number): void {
    const value = Math.min(this.total, Math.max(0, ms));
    this.livePlayhead = value;
    this.lastPublishedAt = undefined;
    this.releaseVideos();
    this.publishPlayhead(value, performance.now(), true);
    this.engine?.seek(value, this.livePlaying);
    this.draw();
  }

  play(): void {
    if (this.total <= 0) return;
    this.livePlaying = true;
    this.lastPublishedAt = undefined;
    this.deps.setPlaying(true);
  }

  pause(): void {
    this.livePlaying = false;
    this.releaseVideos();
    this.lastPublishedAt = undefined;
    this.publishNow(this.livePlayhead);
    this.deps.setPlaying(false);
  }

  toggle(): void {
    if (this.livePlaying) {
      this.pause();
      return;
    }
    if (this.livePlayhead >= this.total) this.scrub(0);
    this.play();
  }

  // --- reactions to the inputs --------------------------------------------------

  playheadInputChanged(value: number): void {
    this.inputPlayhead = value;
    if (this.changeMark === "internal") {
      this.changeMark = "external";
      return;
    }
    this.livePlayhead = value;
    this.releaseVideos();
    this.engine?.seek(value, this.livePlaying);
  }

  playingInputChanged(playing: boolean, previous: boolean): void {
    // Playing from the end starts again at the beginning, whoever pressed play.
    if (playing && !previous && this.total > 0 && this.livePlayhead >= this.total) this.scrub(0);
    this.livePlaying = playing;
    if (playing) this.engine?.play(this.livePlayhead);
    else this.engine?.pause();
    if (previous && !playing) {
      this.lastPublishedAt = undefined;
      this.publishNow(this.livePlayhead);
    }
    if (playing) this.startAnimation();
    else this.stopAnimation();
  }

  /**
   * After an edit: pictures whose asset, file and fingerprint are unchanged
   * stay decoded; only what changed is dropped, so an edit does not reload
   * and flicker every picture.
   */
  projectChanged(library: Library, clips: ReadonlyArray<{ id: string; assetId: string }>): void {
    const assets = assetIndexOf(library);
    // Most edits leave the library alone: then every cached picture is still right.
    if (library !== this.checkedLibrary) {
      this.images().retain((key, source) => {
        const asset = assets.get(key);
        return asset !== undefined && asset.path === source.path && asset.fingerprint === source.fingerprint;
      });
      this.fingerprints = new Map(library.map((a) => [a.path, a.fingerprint]));
      this.checkedLibrary = library;
    }
    // Only video clips hold elements.
    const live = new Map<string, { assetId: string; path: string }>();
    for (const clip of clips) {
      const asset = assets.get(clip.assetId);
      if (asset?.kind === "video") live.set(clip.id, { assetId: asset.id, path: asset.path });
    }
    this.deps.videoSource.retain(live, this.fingerprints);
    this.usedClips = new Set();
    this.lastShowedPicture = false;
  }

  rebuildEngine(segments: PreviewAudioSegment[]): void {
    this.engine?.dispose();
    this.engine = undefined;
    // Without Web Audio (a test page) the picture runs on its own clock.
    if (typeof AudioContext === "undefined") return;
    const engine: PreviewAudioEngine = new PreviewAudioEngine({
      resolveSrc: this.deps.resolveSrc,
      onDecodeFailure: ({ clipId, message }) => this.deps.onMutedAudio(clipId, message),
      extractPreviewAudio: this.deps.extractAudio,
      decodedStore: this.decodedStore,
      windowSec: AUDIO_WINDOW_SEC,
      onPrepared: () => {
        if (this.livePlaying && this.engine === engine) engine.play(this.livePlayhead);
      },
      ...(this.deps.onSkewMeasured ? { onSkewMeasured: this.deps.onSkewMeasured } : {}),
    });
    this.engine = engine;
    engine.setMasterGain(this.masterGain);
    engine
      .prepare(segments, this.livePlayhead)
      .catch((error: unknown) => console.warn("[preview-audio] preparation failed", error));
  }

  setMasterGain(value: number): void {
    this.masterGain = value;
    this.engine?.setMasterGain(value);
  }

  dispose(): void {
    this.stopAnimation();
    this.engine?.dispose();
    this.engine = undefined;
    this.releaseVideos();
  }

  // --- drawing ---------------------------------------------------------------

  draw(): void {
    const inputs = this.inputs;
    const context = this.context;
    if (!inputs || !context) return;
    const counter = ++this.drawCounter;
    const t = this.livePlayhead;
    const segments = inputs.composition.videoSegments;
    const plan = framePlanAt(segments, inputs.library, t);
    this.updateVideos(plan, t);
    prefetchAround({
      playheadMs: t,
      segments,
      library: inputs.library,
      lookaheadMs: PREFETCH_LOOKAHEAD_MS,
      imageCache: this.images(),
      videoCache: this.deps.videoSource,
      resolveSrc: this.deps.resolveSrc,
      extractFrame: this.deps.extractFrame,
    });
    if (this.paintPlan(context, plan, t, inputs)) return;
    if (!this.lastShowedPicture) {
      paintPlaceholder(context, inputs.canvas.width, inputs.canvas.height, UNAVAILABLE_MESSAGE);
    }
    void Promise.all(planSlots(plan).map((slot) => this.loadSource(slot, t))).then(() => {
      if (counter !== this.drawCounter || this.livePlaying || !this.inputs || !this.context) return;
      const again = framePlanAt(this.inputs.composition.videoSegments, this.inputs.library, this.livePlayhead);
      this.paintPlan(this.context, again, this.livePlayhead, this.inputs);
    });
  }

  private sourceOf(slot: FrameSlot, t: number): FrameSource | undefined {
    return frameSourceAt(slot.asset, slot.segment, t, this.images(), this.deps.videoSource, {
      resolveSrc: this.deps.resolveSrc,
      extractFrame: this.deps.extractFrame,
    });
  }

  private paintPlan(context: CanvasRenderingContext2D, plan: FramePlan, t: number, inputs: PlayerInputs): boolean {
    const { canvas } = inputs;
    let painted = false;
    let whole = false;
    if (plan.kind === "placeholder") {
      paintPlaceholder(context, canvas.width, canvas.height, plan.message);
      this.lastShowedPicture = false;
      return true;
    }
    if (plan.kind === "single") {
      const source = this.sourceOf(plan.slot, t);
      if (source) {
        paintFrame(context, source, slotPaintParams(plan.slot, source, t, canvas));
        painted = true;
        whole = true;
      }
    } else {
      const out = this.sourceOf(plan.outgoing, t);
      const inc = this.sourceOf(plan.incoming, t);
      const mode = transitionSourceMode(out, inc);
      if (mode === "outgoing-only" && out) {
        paintFrame(context, out, slotPaintParams(plan.outgoing, out, t, canvas));
        painted = true;
      } else if (mode === "both" && out && inc) {
        const a = slotPaintParams(plan.outgoing, out, t, canvas);
        const b = slotPaintParams(plan.incoming, inc, t, canvas);
        if (plan.type === "dissolve") paintDissolve(context, out, inc, a, b, plan.progress);
        else paintWipe(context, out, inc, a, b, plan.wipeDirection, plan.progress);
        painted = true;
        whole = true;
      }
    }
    if (painted) this.lastShowedPicture = true;
    if (whole) this.markPainted(t);
    return painted;
  }

  private async loadSource(slot: FrameSlot, t: number): Promise<void> {
    try {
      if (slot.asset.kind === "image") {
        await this.images().load({
          assetId: slot.asset.id,
          path: slot.asset.path,
          resolveSrc: this.deps.resolveSrc,
          fingerprint: slot.asset.fingerprint,
        });
      } else {
        await this.deps.videoSource.getFrameSource(
          frameRequestFor(slot.asset, slot.segment, t, {
            resolveSrc: this.deps.resolveSrc,
            extractFrame: this.deps.extractFrame,
          }),
        );
      }
    } catch {
      // The frame stays as it is; the next draw tries again.
    }
  }

  private releaseVideos(): void {
    for (const clipId of this.usedClips) this.deps.videoSource.pauseSlot(clipId);
    this.usedClips = new Set();
  }

  private updateVideos(plan: FramePlan, t: number): void {
    const inputs = this.inputs as PlayerInputs;
    const videoSlots = planSlots(plan).filter(
      (slot) => slot.asset.kind === "video" && !this.deps.videoSource.servedByPosters(slot.asset.path),
    );
    if (!this.livePlaying) {
      for (const slot of videoSlots) this.deps.videoSource.pauseSlot(slot.segment.clipId);
      this.releaseVideos();
      return;
    }
    const next = new Set(videoSlots.map((slot) => slot.segment.clipId));
    for (const clipId of this.usedClips) if (!next.has(clipId)) this.deps.videoSource.releaseSlot(clipId);
    this.usedClips = next;
    const prepared = this.engine?.isPrepared() ?? false;
    for (const slot of videoSlots) {
      const clipId = slot.segment.clipId;
      if (!mayStartVideoPlayback(clipId, prepared, inputs.composition.audioSegments)) continue;
      const request = frameRequestFor(slot.asset, slot.segment, t, {
        resolveSrc: this.deps.resolveSrc,
        extractFrame: this.deps.extractFrame,
      });
      void this.deps.videoSource.startPlayback(clipId, request);
      this.deps.videoSource.correctPlayingClock(clipId, slot.segment, t);
    }
  }

  // --- animation -------------------------------------------------------------

  private startAnimation(): void {
    this.stopAnimation();
    this.lastFrameTime = undefined;
    this.lastPublishedAt = undefined;
    const request = this.deps.requestFrame ?? ((fn) => requestAnimationFrame(fn));
    const step = (time: number) => {
      this.pendingFrame = undefined;
      if (!this.livePlaying) return;
      if (this.lastFrameTime === undefined) {
        this.draw();
        this.lastFrameTime = time;
        this.pendingFrame = request(step);
        return;
      }
      const delta = time - this.lastFrameTime;
      this.deps.onFrameTime?.(delta);
      const expected = this.engine?.getExpectedPlayheadMs();
      const next = Math.min(advancePlayhead(this.livePlayhead, delta, expected), this.total);
      if (next >= this.total) {
        this.livePlayhead = this.total;
        this.publishPlayhead(this.total, time, true);
        this.livePlaying = false;
        this.deps.setPlaying(false);
        this.draw();
        return;
      }
      this.livePlayhead = next;
      this.publishPlayhead(next, time, false);
      const inPause = this.inputs?.pauseSpans.some(([s, e]) => next >= s && next < e) ?? false;
      this.engine?.syncSkew(next, inPause);
      this.engine?.advance(next);
      this.draw();
      this.lastFrameTime = time;
      this.pendingFrame = request(step);
    };
    this.pendingFrame = request(step);
  }

  private stopAnimation(): void {
    if (this.pendingFrame === undefined) return;
    (this.deps.cancelFrame ?? ((id) => cancelAnimationFrame(id)))(this.pendingFrame);
    this.pendingFrame = undefined;
  }
}
