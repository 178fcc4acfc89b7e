// The native side of `Platform`: command calls, progress channels and events
// over the web view's message handler, and the loopback local-file origin.
//
// Wire form (private to this file and the native bridge):
//   page → host   postMessage(JSON {cmd, args}) → Promise<JSON {value, channels}>
//                 where `channels` counts the messages sent on each channel of
//                 the call, so the reply can wait until all of them arrived.
//   host → page   window.__tessavolta.receive(JSON) with
//                 {kind: "event", event, payload} or
//                 {kind: "channel", id, index, message}
//   a channel travels inside the arguments as {"__tessavoltaChannel": id}.

import { getPlatform, setPlatform } from "./index";
import { createPluginApis } from "./plugins";
import type { AppInfo, Commands, Events, Platform, ProgressChannel } from "./types";

/** What the host puts on `window` before any page script runs. */
interface HostInit {
  /** Base URL of the local-file origin, with its per-run token, no trailing slash. */
  localFiles: string;
  automation: boolean;
}

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

interface HostWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __TESSAVOLTA_INIT__?: HostInit;
  __tessavolta?: { receive(message: string): void };
  __tessavoltaTest?: { getPlatform: typeof getPlatform };
}

type HostMessage =
  { kind: "event"; event: string; payload: unknown } | { kind: "channel"; id: number; index: number; message: unknown };

const HANDLER_NAME = "tessavolta";
const CHANNEL_KEY = "__tessavoltaChannel";

export function hostWindow(): HostWindow {
  return window as unknown as HostWindow;
}

/** Whether the page runs inside the native host (not a plain browser). */
export function hasNativeHost(w: HostWindow = hostWindow()): boolean {
  return typeof w.webkit?.messageHandlers?.[HANDLER_NAME]?.postMessage === "function";
}

class Channel<T> implements ProgressChannel<T> {
  onmessage: (message: T) => void = () => {};
  private delivered = 0;
  private readonly early = new Map<number, unknown>();
  private waiter: { count: number; resolve: () => void } | null = null;

  constructor(readonly id: number) {}

  toJSON(): Record<string, number> {
    return { [CHANNEL_KEY]: this.id };
  }

  /** Delivers messages strictly by index, whatever order they arrive in. */
  accept(index: number, message: unknown): void {
    if (index < this.delivered) return;
    this.early.set(index, message);
    while (this.early.has(this.delivered)) {
      const next = this.early.get(this.delivered);
      this.early.delete(this.delivered);
      this.delivered += 1;
      try {
        this.onmessage(next as T);
      } catch (error) {
        console.error("progress channel handler failed", error);
      }
    }
    if (this.waiter && this.delivered >= this.waiter.count) {
      this.waiter.resolve();
      this.waiter = null;
    }
  }

  /** Resolves once `count` messages have been delivered. */
  drained(count: number): Promise<void> {
    if (this.delivered >= count) return Promise.resolve();
    return new Promise((resolve) => {
      this.waiter = { count, resolve };
    });
  }
}

function rejection(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === "string" ? reason : String(reason));
}

/** The transport and the listener table, shared by `Commands` and `Events`. */
export class NativeBridge {
  private nextChannelId = 1;
  private nextListenerId = 1;
  private readonly channels = new Map<number, Channel<unknown>>();
  private readonly listeners = new Map<string, Map<number, (payload: unknown) => void>>();

  constructor(private readonly handler: MessageHandler) {}

  receive(text: string): void {
    let message: HostMessage;
    try {
      message = JSON.parse(text) as HostMessage;
    } catch {
      return;
    }
    if (message.kind === "channel") {
      this.channels.get(message.id)?.accept(message.index, message.message);
    } else if (message.kind === "event") {
      for (const handler of [...(this.listeners.get(message.event)?.values() ?? [])]) {
        try {
          handler(message.payload);
        } catch (error) {
          console.error(`listener of "${message.event}" failed`, error);
        }
      }
    }
  }

  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const used: Channel<unknown>[] = [];
    const channels = this.channels;
    let body: string;
    try {
      body = JSON.stringify({ cmd: command, args }, function (this: Record<string, unknown>, key, value: unknown) {
        // `value` went through toJSON already; the holder still has the channel.
        const original = this[key];
        if (original instanceof Channel && !used.includes(original)) {
          used.push(original);
          channels.set(original.id, original);
        }
        return value;
      });
    } catch (error) {
      throw new Error(`Arguments of ${command} cannot be sent: ${rejection(error).message}`, { cause: error });
    }
    try {
      let raw: unknown;
      try {
        raw = await this.handler.postMessage(body);
      } catch (reason) {
        throw rejection(reason);
      }
      const reply = JSON.parse(String(raw)) as { value: T; channels?: Record<string, number> };
      await Promise.all(used.map((channel) => channel.drained(reply.channels?.[String(channel.id)] ?? 0)));
      return reply.value;
    } finally {
      for (const channel of used) this.channels.delete(channel.id);
    }
  }

  createChannel<T>(): ProgressChannel<T> {
    return new Channel<T>(this.nextChannelId++) as ProgressChannel<T>;
  }

  async listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
    const id = this.nextListenerId++;
    let forEvent = this.listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      this.listeners.set(event, forEvent);
    }
    forEvent.set(id, handler as (payload: unknown) => void);
    try {
      await this.invoke("event:listen", { event, id });
    } catch (error) {
      forEvent.delete(id);
      throw error;
    }
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      this.listeners.get(event)?.delete(id);
      this.invoke("event:unlisten", { event, id }).catch(() => {});
    };
  }

  emit(event: string, payload?: unknown): Promise<void> {
    return this.invoke("event:emit", { event, payload: payload ?? null });
  }
}

export function toLocalFileUrl(base: string, path: string): string {
  const segments = path.split("/").filter((segment) => segment !== "");
  return `${base}/${segments.map(encodeURIComponent).join("/")}`;
}

export function createNativePlatform(w: HostWindow = hostWindow()): Platform {
  const handler = w.webkit?.messageHandlers?.[HANDLER_NAME];
  if (!handler) throw new Error("The native host is not available.");
  const bridge = new NativeBridge(handler);
  w.__tessavolta = { receive: (text) => bridge.receive(text) };
  const localFiles = w.__TESSAVOLTA_INIT__?.localFiles ?? "";

  const commands: Commands = {
    invoke: (command, args) => bridge.invoke(command, args),
    createChannel: () => bridge.createChannel(),
  };
  const events: Events = {
    listen: (event, handler) => bridge.listen(event, handler),
    emit: (event, payload) => bridge.emit(event, payload),
  };
  const app: AppInfo = {
    getVersion: () => bridge.invoke<string>("app:version"),
    getName: () => bridge.invoke<string>("app:name"),
    getIdentifier: () => bridge.invoke<string>("app:identifier"),
  };

  return {
    ...createPluginApis(bridge),
    commands,
    events,
    app,
    localFileUrl: (path) => toLocalFileUrl(localFiles, path),
  };
}

/** Installs the native platform when the page runs inside the host. */
export function installNativePlatform(w: HostWindow = hostWindow()): void {
  if (!hasNativeHost(w)) return;
  setPlatform(createNativePlatform(w));
  if (w.__TESSAVOLTA_INIT__?.automation) {
    // Only a process started for automation lets its driver reach the platform.
    w.__tessavoltaTest = { getPlatform };
  }
}
