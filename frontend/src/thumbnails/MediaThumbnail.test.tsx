import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { recordingContext, type RecordingContext } from "../preview/testing/recordingContext";
import type { ImageTransform, MediaAsset } from "../project/types";
import { photoAsset, videoAsset } from "../test/fixtures";
import { LoadLimiter } from "./loadLimiter";
import { MediaThumbnail } from "./MediaThumbnail";
import { ThumbnailRepaintSignal } from "./repaintSignal";
import { ThumbnailCache } from "./thumbnailCache";
import type { ThumbnailLoadDeps } from "./thumbnailLoader";

let recording: RecordingContext;
let contextCalls = 0;

beforeEach(() => {
  recording = recordingContext();
  contextCalls = 0;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation((() => {
    contextCalls += 1;
    return recording.context;
  }) as unknown as HTMLCanvasElement["getContext"]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function depsWith(loads: string[], picture = { width: 4000, height: 3000 }): ThumbnailLoadDeps {
  return {
    cache: new ThumbnailCache(),
    limiter: new LoadLimiter(),
    localFileUrl: (p) => `http://local${p}`,
    canPlayNatively: () => false,
    requestPreviewFrame: () => Promise.reject(new Error("not used")),
    loadImage: async (url) => {
      loads.push(url);
      const img = document.createElement("img");
      Object.defineProperty(img, "naturalWidth", { value: picture.width });
      Object.defineProperty(img, "naturalHeight", { value: picture.height });
      return img;
    },
    createVideo: () => document.createElement("video"),
    setTimer: () => null,
    clearTimer: () => undefined,
  };
}

const still = (): ImageTransform => ({ mode: "static", static: { scale: 1, panX: 0.5, panY: 0.5 } });

async function flush() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

describe("clip thumbnail", () => {
  it("paints the start framing on a 16:9 canvas and reports the frame size", async () => {
    const loads: string[] = [];
    const sizes: unknown[] = [];
    const deps = depsWith(loads);
    render(
      <MediaThumbnail
        asset={photoAsset("p", "/m/p.jpg")}
        transform={still()}
        alt="p.jpg"
        maxLongEdgePx={320}
        loadDeps={deps}
        onDimensionsReady={(s) => sizes.push(s)}
      />,
    );
    await flush();
    const canvas = screen.getByRole("img", { name: "p.jpg" });
    expect(canvas).toHaveAttribute("data-preview-ready", "true");
    expect(canvas).toHaveAttribute("width", "320");
    expect(canvas).toHaveAttribute("height", "180");
    expect(loads).toEqual(["http://local/m/p.jpg"]);
    expect(sizes).toEqual([{ width: 4000, height: 3000 }]);
    // A 4:3 photo at scale 1 sits centred, letter-boxed left and right: framed, not stretched.
    const draw = recording.draws.at(-1)!;
    const topLeft = draw.toCanvas({ x: 0, y: 0 });
    const bottomRight = draw.toCanvas({ x: draw.sx + draw.sw, y: draw.sy + draw.sh });
    expect(topLeft.x).toBeCloseTo(40, 5);
    expect(bottomRight.x - topLeft.x).toBeCloseTo(240, 5);
    expect(bottomRight.y - topLeft.y).toBeCloseTo(180, 5);
  });

  it("neither reloads nor repaints when an edit elsewhere rebuilt its records unchanged", async () => {
    const loads: string[] = [];
    const deps = depsWith(loads);
    const asset = photoAsset("p", "/m/p.jpg");
    const view = (a: MediaAsset, t: ImageTransform) => (
      <MediaThumbnail asset={a} transform={t} alt="p.jpg" loadDeps={deps} />
    );
    const { rerender } = render(view(asset, still()));
    await flush();
    const draws = recording.draws.length;
    const calls = contextCalls;
    rerender(view({ ...asset, tags: ["beach"] }, still()));
    await flush();
    expect(loads).toHaveLength(1);
    expect(recording.draws.length).toBe(draws);
    expect(contextCalls).toBe(calls);
    rerender(view({ ...asset, tags: ["beach"] }, { ...still(), rotationDegrees: 90 }));
    await flush();
    expect(loads).toHaveLength(1);
    expect(recording.draws.length).toBe(draws + 1);
  });

  it("paints again when the list it is in was reordered, and only then", async () => {
    const deps = depsWith([]);
    const a = photoAsset("p", "/m/p.jpg");
    const t = still();
    const card = (order: string) => (
      <ThumbnailRepaintSignal.Provider value={order}>
        <MediaThumbnail asset={a} transform={t} alt="p.jpg" loadDeps={deps} />
      </ThumbnailRepaintSignal.Provider>
    );
    const { rerender } = render(card("p\nq"));
    await flush();
    const painted = recording.draws.length;
    rerender(card("p\nq"));
    await flush();
    expect(recording.draws.length).toBe(painted);
    // A web view compositing on the GPU shows a moved canvas blank until it is drawn again.
    rerender(card("q\np"));
    await flush();
    expect(recording.draws.length).toBe(painted + 1);
  });

  it("a failed load shows a black canvas marked not ready and reports no size", async () => {
    const sizes: unknown[] = [];
    const deps = { ...depsWith([]), loadImage: () => Promise.reject(new Error("gone")) };
    render(
      <MediaThumbnail
        asset={photoAsset("p")}
        transform={undefined}
        alt="p"
        loadDeps={deps}
        onDimensionsReady={(s) => sizes.push(s)}
      />,
    );
    await flush();
    expect(screen.getByRole("img", { name: "p" })).toHaveAttribute("data-preview-ready", "false");
    expect(sizes).toEqual([null]);
    expect(recording.fills.at(-1)).toMatchObject({ style: "#000000", width: 320, height: 180 });
  });

  it("a portrait photo turned a quarter is drawn upright across the canvas", async () => {
    const deps = depsWith([], { width: 3000, height: 4000 });
    render(
      <MediaThumbnail
        asset={photoAsset("p", "/m/p.jpg", { probe: { width: 3000, height: 4000 } })}
        transform={{ ...still(), rotationDegrees: 90 }}
        alt="p"
        loadDeps={deps}
      />,
    );
    await flush();
    const draw = recording.draws.at(-1)!;
    const a = draw.toCanvas({ x: 0, y: 0 });
    const b = draw.toCanvas({ x: draw.sw, y: draw.sh });
    // Turned, the 3:4 picture is 4:3: 240×180 on the 320×180 canvas.
    expect(Math.abs(b.x - a.x)).toBeCloseTo(240, 5);
    expect(Math.abs(b.y - a.y)).toBeCloseTo(180, 5);
  });
});

/** A video element that seeks when told: on its own while loading, by hand after. */
function fakeVideo() {
  const video = document.createElement("video");
  let time = 0;
  const state = { autoSeek: true };
  Object.defineProperty(video, "readyState", { value: 4 });
  Object.defineProperty(video, "videoWidth", { value: 1920 });
  Object.defineProperty(video, "videoHeight", { value: 1080 });
  Object.defineProperty(video, "currentTime", {
    get: () => time,
    set: (value: number) => {
      time = value;
      if (state.autoSeek) queueMicrotask(() => video.dispatchEvent(new Event("seeked")));
    },
  });
  video.play = () => Promise.resolve();
  video.pause = () => undefined;
  return { video, state };
}

/** A natively playable video whose poster still ffmpeg makes, and whose playback element is `video`. */
function playableDeps(video: HTMLVideoElement): ThumbnailLoadDeps {
  return {
    ...depsWith([]),
    canPlayNatively: () => true,
    createVideo: () => video,
    requestPreviewFrame: async () => ({ status: "ok", data: { path: "/tmp/poster.jpg" } }),
  };
}

describe("inline playback", () => {
  it("paints the poster still at rest and the video element only while it plays", async () => {
    const fake = fakeVideo();
    const made = vi.fn(() => fake.video);
    const deps = { ...playableDeps(fake.video), createVideo: made };
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    render(
      <MediaThumbnail
        asset={videoAsset("v", 4000)}
        transform={still()}
        alt="v"
        clipDurationMs={4000}
        showPlaybackControl
        loadDeps={deps}
      />,
    );
    await flush();
    expect(screen.getByRole("img", { name: "v" })).toHaveAttribute("data-preview-ready", "true");
    // A web view that decodes on the GPU draws nothing of a video element onto a canvas.
    expect(made).not.toHaveBeenCalled();
    expect(recording.draws.at(-1)?.source).toBeInstanceOf(HTMLCanvasElement);
    expect(recording.draws.some((d) => d.source instanceof HTMLVideoElement)).toBe(false);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Play clip preview" }));
    });
    await flush();
    expect(made).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Pause clip preview" }));
    await flush();
    const atRest = recording.draws.at(-1);
    expect(atRest?.source).toBeInstanceOf(HTMLCanvasElement);
  });

  it("repaints the poster frame when the seek after a pause completes", async () => {
    const fake = fakeVideo();
    const deps = playableDeps(fake.video);
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    render(
      <MediaThumbnail
        asset={videoAsset("v", 4000)}
        transform={still()}
        alt="v"
        clipDurationMs={4000}
        showPlaybackControl
        loadDeps={deps}
      />,
    );
    await flush();
    expect(screen.getByRole("img", { name: "v" })).toHaveAttribute("data-preview-ready", "true");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Play clip preview" }));
    });
    await flush();
    fake.state.autoSeek = false;
    fireEvent.click(screen.getByRole("button", { name: "Pause clip preview" }));
    await flush();
    expect(fake.video.currentTime).toBe(2);
    const before = recording.draws.length;
    act(() => {
      fake.video.dispatchEvent(new Event("seeked"));
    });
    expect(recording.draws.length).toBe(before + 1);
  });
});
