// One hidden, muted video element per visible video clip, driven to the
// clip's source time; stills extracted by ffmpeg stand in for files the web
// view cannot decode.
import type { VideoSegmentInput } from "../../composition";
import type { ExtractPreviewFrameResult } from "../../native";
import type { FrameSource } from "./framePainter";
import { ImageCache } from "./imageCache";
import { canPlayVideoNatively } from "./nativeVideo";
import { isPastSourceEnd, sourceTimeSec } from "./playheadComposition";

export type Transport = "idle" | "starting" | "playing" | "frozen";

export interface FrameRequest {
  assetId: string;
  path: string;
  segment: VideoSegmentInput;
  timeMs: number;
  resolveSrc: (path: string) => string;
  extractFrame: (path: string, seekSec: number) => Promise<ExtractPreviewFrameResult>;
  fingerprint?: string;
}

interface Slot {
  video: HTMLVideoElement;
  path: string;
  assetId: string;
  transport: Transport;
  generation: number;
}

export const VIDEO_WAIT_MS = 5000;
export const AT_POSITION_SEC = 0.05;
export const DRIFT_CORRECTION_SEC = 0.1;
const HAVE_CURRENT_DATA = 2;

export function posterKey(path: string, sourceSec: number): string {
  return `poster:${path}:${Math.round(sourceSec * 1000)}`;
}

export function frameLoadKey(request: FrameRequest): string {
  const ms = Math.round(sourceTimeSec(request.segment, request.timeMs) * 1000);
  return [request.assetId, request.path, request.segment.clipId, String(ms)].join("|");
}

/** The still of a file being made, and the newest request waiting for it to end. */
interface StillRun {
  next?: {
    request: FrameRequest;
    s: number;
    resolve: (reply: ExtractPreviewFrameResult | undefined | Promise<ExtractPreviewFrameResult | undefined>) => void;
  };
}

function videoPathOfPosterKey(key: string): string {
  return key.slice("poster:".length, key.lastIndexOf(":"));
}

// A seek moves `currentTime` at once, but the element holds the frame there
// only once it has ended: a picture drawn meanwhile comes out black.
function isAt(video: HTMLVideoElement, s: number): boolean {
  return video.readyState >= HAVE_CURRENT_DATA && !video.seeking && Math.abs(video.currentTime - s) < AT_POSITION_SEC;
}

function waitFor(video: HTMLVideoElement, event: "loadeddata" | "seeked"): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = (error?: Error) => {
      clearTimeout(timer);
      video.removeEventListener(event, onEvent);
      video.removeEventListener("error", onError);
      if (error) reject(error);
      else resolve();
    };
    const onEvent = () => done();
    const onError = () => done(new Error("Video element decode failed"));
    const timer = setTimeout(() => done(new Error("Video element timed out")), VIDEO_WAIT_MS);
    video.addEventListener(event, onEvent);
    video.addEventListener("error", onError);
  });
}

async function seekTo(video: HTMLVideoElement, s: number): Promise<void> {
  if (video.readyState < HAVE_CURRENT_DATA) await waitFor(video, "loadeddata");
  if (isAt(video, s)) return;
  const seeked = waitFor(video, "seeked");
  video.currentTime = s;
  await seeked;
}

function releaseElement(video: HTMLVideoElement): void {
  video.pause();
  video.removeAttribute("src");
  video.load();
}

export interface VideoFrameSourceOptions {
  canPlay?: (path: string) => boolean;
  createVideo?: () => HTMLVideoElement;
  posterCache?: ImageCache;
}

export class VideoFrameSource {
  private readonly slots = new Map<string, Slot>();
  readonly posterCache: ImageCache;
  private readonly decodeFailedPaths = new Set<string>();
  private readonly pendingFrameLoads = new Map<string, Promise<FrameSource | undefined>>();
  /** The still being made of each file, by path. */
  private readonly stillRuns = new Map<string, StillRun>();
  private readonly canPlay: (path: string) => boolean;
  private readonly createVideo: () => HTMLVideoElement;
  /** The fingerprint each path had when its posters were made. */
  private readonly posterFingerprints = new Map<string, string | undefined>();

  constructor(options: VideoFrameSourceOptions = {}) {
    this.canPlay = options.canPlay ?? ((path) => canPlayVideoNatively(path));
    this.createVideo = options.createVideo ?? (() => document.createElement("video"));
    this.posterCache = options.posterCache ?? new ImageCache();
  }

  /** Whether this file is shown by extracted stills rather than a video element. */
  servedByPosters(path: string): boolean {
    return !this.canPlay(path) || this.decodeFailedPaths.has(path);
  }

  attachSlot(clipId: string, request: Pick<FrameRequest, "assetId" | "path" | "resolveSrc">): HTMLVideoElement {
    const old = this.slots.get(clipId);
    if (old && old.path === request.path && old.assetId === request.assetId) return old.video;
    if (old) releaseElement(old.video);
    const video = this.createVideo();
    video.crossOrigin = "anonymous";
    video.muted = true;
    video.preload = "auto";
    video.playsInline = true;
    video.setAttribute("playsinline", "");
    video.src = request.resolveSrc(request.path);
    this.slots.set(clipId, {
      video,
      path: request.path,
      assetId: request.assetId,
      transport: "idle",
      generation: old?.generation ?? 0,
    });
    return video;
  }

  transportOf(clipId: string): Transport | undefined {
    return this.slots.get(clipId)?.transport;
  }

  async startPlayback(clipId: string, request: FrameRequest): Promise<void> {
    if (this.servedByPosters(request.path)) return;
    this.attachSlot(clipId, request);
    const slot = this.slots.get(clipId) as Slot;
    const s = sourceTimeSec(request.segment, request.timeMs);
    const past = isPastSourceEnd(request.segment, request.timeMs);
    const running = slot.transport === "starting" || slot.transport === "playing";
    if (past) {
      if (slot.transport !== "frozen") await this.freeze(slot, s, request.path);
      return;
    }
    if (running) return;
    slot.transport = "starting";
    const generation = slot.generation;
    try {
      await seekTo(slot.video, s);
      if (slot.generation !== generation || slot.transport !== "starting") return;
      await slot.video.play();
      if (slot.generation !== generation) {
        slot.video.pause();
        return;
      }
      if (slot.transport === "starting") slot.transport = "playing";
    } catch {
      this.decodeFailedPaths.add(request.path);
      slot.transport = "idle";
    }
  }

  private async freeze(slot: Slot, s: number, path: string): Promise<void> {
    slot.generation += 1;
    slot.transport = "frozen";
    try {
      await seekTo(slot.video, s);
      slot.video.pause();
    } catch {
      this.decodeFailedPaths.add(path);
      slot.transport = "idle";
    }
  }

  pauseSlot(clipId: string): void {
    const slot = this.slots.get(clipId);
    if (!slot) return;
    slot.generation += 1;
    slot.video.pause();
    slot.transport = "idle";
  }

  releaseSlot(clipId: string): void {
    this.pauseSlot(clipId);
  }

  pauseAllSlots(): void {
    for (const clipId of this.slots.keys()) this.pauseSlot(clipId);
  }

  peekFrameSource(request: FrameRequest): FrameSource | undefined {
    const s = sourceTimeSec(request.segment, request.timeMs);
    if (this.servedByPosters(request.path)) return this.posterCache.get(posterKey(request.path, s));
    const slot = this.slots.get(request.segment.clipId);
    if (slot && slot.path === request.path) {
      const t = slot.transport;
      if (t === "playing" || t === "frozen") return slot.video;
      if (t === "starting") return slot.video.readyState >= HAVE_CURRENT_DATA ? slot.video : undefined;
    }
    return this.posterCache.get(posterKey(request.path, s));
  }

  getFrameSource(request: FrameRequest): Promise<FrameSource | undefined> {
    const key = frameLoadKey(request);
    const pending = this.pendingFrameLoads.get(key);
    if (pending) return pending;
    const load = this.loadFrame(request).finally(() => this.pendingFrameLoads.delete(key));
    this.pendingFrameLoads.set(key, load);
    return load;
  }

  prefetchFrame(request: FrameRequest): void {
    this.getFrameSource(request).catch(() => undefined);
  }

  correctPlayingClock(clipId: string, segment: VideoSegmentInput, timeMs: number): boolean {
    const slot = this.slots.get(clipId);
    if (!slot || slot.transport !== "playing") return false;
    const s = sourceTimeSec(segment, timeMs);
    if (Math.abs(slot.video.currentTime - s) < DRIFT_CORRECTION_SEC) return false;
    slot.video.currentTime = s;
    return true;
  }

  /**
   * Lets go of what no longer matches the project: slots of clips that are
   * gone or whose file changed, posters and failure marks of files whose
   * fingerprint changed. Everything else stays, so an edit does not reload
   * every picture.
   */
  retain(
    liveClips: ReadonlyMap<string, { assetId: string; path: string }>,
    fingerprints: ReadonlyMap<string, string | undefined>,
  ): void {
    for (const [clipId, slot] of [...this.slots]) {
      const live = liveClips.get(clipId);
      if (live && live.assetId === slot.assetId && live.path === slot.path) continue;
      slot.generation += 1;
      releaseElement(slot.video);
      this.slots.delete(clipId);
    }
    const stale = (path: string) =>
      !fingerprints.has(path) || fingerprints.get(path) !== this.posterFingerprints.get(path);
    this.posterCache.retain((key) => !stale(videoPathOfPosterKey(key)));
    for (const path of [...this.decodeFailedPaths]) if (stale(path)) this.decodeFailedPaths.delete(path);
    for (const path of [...this.posterFingerprints.keys()])
      if (!fingerprints.has(path)) this.posterFingerprints.delete(path);
  }

  clear(): void {
    for (const slot of this.slots.values()) {
      slot.generation += 1;
      releaseElement(slot.video);
    }
    this.slots.clear();
    this.posterCache.clear();
    this.decodeFailedPaths.clear();
    this.pendingFrameLoads.clear();
    this.posterFingerprints.clear();
  }

  // A clip at rest is shown by a still of its frame made by ffmpeg, the
  // decoder the export uses: a composited web view may draw nothing of a
  // video element onto the canvas, and a paused picture must be the frame
  // the export renders. The element serves only while the clip plays.
  private async loadFrame(request: FrameRequest): Promise<FrameSource | undefined> {
    const slot = this.slots.get(request.segment.clipId);
    if (!this.servedByPosters(request.path) && slot && slot.path === request.path) {
      const t = slot.transport;
      if (t === "starting" || t === "playing" || t === "frozen") return slot.video;
    }
    return this.loadPoster(request);
  }

  /**
   * One still of a file is made at a time. While the picture runs on
   * without its element (waiting for the sound, or a file the web view
   * cannot play) every frame asks for a still of a new time; each is a tool
   * run, and queued by the dozen they would hold the machine for seconds.
   * So a request waiting behind the running one is replaced by a newer one
   * (and answers nothing), and only the newest runs next.
   */
  private extractStill(request: FrameRequest, s: number): Promise<ExtractPreviewFrameResult | undefined> {
    const run = this.stillRuns.get(request.path);
    if (run) {
      run.next?.resolve(undefined);
      return new Promise((resolve) => {
        run.next = { request, s, resolve };
      });
    }
    const entry: StillRun = {};
    this.stillRuns.set(request.path, entry);
    return this.runStill(entry, request, s);
  }

  private async runStill(
    entry: StillRun,
    request: FrameRequest,
    s: number,
  ): Promise<ExtractPreviewFrameResult | undefined> {
    try {
      return await request.extractFrame(request.path, s).catch(() => undefined);
    } finally {
      const next = entry.next;
      entry.next = undefined;
      if (next) next.resolve(this.runStill(entry, next.request, next.s));
      else if (this.stillRuns.get(request.path) === entry) this.stillRuns.delete(request.path);
    }
  }

  private async loadPoster(request: FrameRequest): Promise<FrameSource | undefined> {
    const s = sourceTimeSec(request.segment, request.timeMs);
    const key = posterKey(request.path, s);
    const cached = this.posterCache.get(key);
    if (cached) return cached;
    const reply = await this.extractStill(request, s);
    if (!reply || reply.status !== "ok") return undefined;
    this.posterFingerprints.set(request.path, request.fingerprint);
    try {
      return await this.posterCache.load({
        assetId: key,
        path: reply.data.path,
        resolveSrc: request.resolveSrc,
        ...(request.fingerprint !== undefined ? { fingerprint: request.fingerprint } : {}),
      });
    } catch {
      return undefined;
    }
  }
}
