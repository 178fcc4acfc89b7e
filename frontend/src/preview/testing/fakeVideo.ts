// A video element stand-in whose loading and seeking the test drives.
type Listener = () => void;

export class FakeVideo {
  readyState = 0;
  currentTime = 0;
  /** True from a seek's start until its "seeked". */
  seeking = false;
  muted = false;
  crossOrigin: string | null = null;
  preload = "";
  playsInline = false;
  src = "";
  paused = true;
  videoWidth = 1920;
  videoHeight = 1080;
  plays = 0;
  seeks: number[] = [];
  loads = 0;
  /** When set, a seek completes by itself (the element has the data). */
  autoSeek = true;
  private listeners = new Map<string, Set<Listener>>();
  private attrs = new Map<string, string>();

  setAttribute(name: string, value: string) {
    this.attrs.set(name, value);
  }
  removeAttribute(name: string) {
    if (name === "src") this.src = "";
    this.attrs.delete(name);
  }
  addEventListener(type: string, fn: Listener) {
    let set = this.listeners.get(type);
    if (!set) this.listeners.set(type, (set = new Set()));
    set.add(fn);
  }
  removeEventListener(type: string, fn: Listener) {
    this.listeners.get(type)?.delete(fn);
  }
  emit(type: string) {
    if (type === "seeked") this.seeking = false;
    for (const fn of [...(this.listeners.get(type) ?? [])]) fn();
  }
  listenerCount(): number {
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }
  /** The element has decoded its first frame. */
  loaded() {
    this.readyState = 4;
    this.emit("loadeddata");
  }
  set time(s: number) {
    this.currentTime = s;
  }
  pause() {
    this.paused = true;
  }
  play(): Promise<void> {
    this.plays += 1;
    this.paused = false;
    return Promise.resolve();
  }
  load() {
    this.loads += 1;
  }
}

/** A FakeVideo whose `currentTime` assignments are seeks that fire "seeked" on the next turn. */
export function seekingFakeVideo(): FakeVideo {
  const video = new FakeVideo();
  let t = 0;
  Object.defineProperty(video, "currentTime", {
    get: () => t,
    set: (s: number) => {
      t = s;
      video.seeking = true;
      video.seeks.push(s);
      if (video.autoSeek) queueMicrotask(() => video.emit("seeked"));
    },
  });
  return video;
}
