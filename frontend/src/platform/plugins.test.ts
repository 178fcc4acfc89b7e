import { describe, expect, it, vi } from "vitest";

import { createPluginApis, TEXT_PART_UNITS, textParts, WINDOW_CLOSE_REQUESTED, type PluginBridge } from "./plugins";
import type { DownloadEvent, ProgressChannel } from "./types";
import { HOST_VERSION } from "../test/fixtures";

interface Call {
  command: string;
  args?: Record<string, unknown>;
}

function fakeBridge(answer: (call: Call) => unknown = () => null) {
  const calls: Call[] = [];
  const listeners = new Map<string, ((payload: unknown) => void)[]>();
  const bridge: PluginBridge = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      const call = { command, args };
      calls.push(call);
      return answer(call);
    }),
    listen: async <T>(event: string, handler: (payload: T) => void) => {
      const list = listeners.get(event) ?? [];
      list.push(handler as (payload: unknown) => void);
      listeners.set(event, list);
      return () => undefined;
    },
    createChannel: <T>() => ({ onmessage: () => undefined }) as ProgressChannel<T>,
  };
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((handler) => handler(payload));
  return { bridge, calls, emit };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("file system", () => {
  it("sends each operation with its arguments and shapes the answers", async () => {
    const { bridge, calls } = fakeBridge(({ command }) => {
      if (command === "fs:stat")
        return { size: 5, mtime: 1_700_000_000_000, isFile: true, isDirectory: false, isSymlink: false };
      if (command === "fs:exists") return true;
      if (command === "fs:read_text_file") return "{}";
      if (command === "fs:read_dir") return [{ name: "a.jpg", isFile: true, isDirectory: false, isSymlink: false }];
      return null;
    });
    const { fs } = createPluginApis(bridge);

    expect(await fs.readDir("/p")).toEqual([{ name: "a.jpg", isFile: true, isDirectory: false, isSymlink: false }]);
    const info = await fs.stat("/p/a.jpg");
    expect(info.mtime).toEqual(new Date(1_700_000_000_000));
    expect(await fs.exists("/p/a.jpg")).toBe(true);
    await fs.copyFile("/p/a.jpg", "/q/a.jpg");
    await fs.mkdir("/q/visuals", { recursive: true });
    await fs.remove("/q/old.jpg");
    expect(await fs.readTextFile("/q/x.slideshow.json")).toBe("{}");
    await fs.writeTextFile("/q/x.slideshow.json", '{"version":3}');

    expect(calls.slice(3)).toEqual([
      { command: "fs:copy_file", args: { fromPath: "/p/a.jpg", toPath: "/q/a.jpg" } },
      { command: "fs:mkdir", args: { path: "/q/visuals", recursive: true } },
      { command: "fs:remove", args: { path: "/q/old.jpg", recursive: false } },
      { command: "fs:read_text_file", args: { path: "/q/x.slideshow.json" } },
      { command: "fs:write_text_file", args: { path: "/q/x.slideshow.json", text: '{"version":3}' } },
    ]);
  });

  it("sends a text too long for one message in parts that each fit, and writes of one path in order", async () => {
    // A slow answer, so that a second write is asked for while the first is in flight.
    const { bridge, calls } = fakeBridge(() => flush().then(() => null));
    const { fs } = createPluginApis(bridge);
    const big = "é".repeat(TEXT_PART_UNITS) + "😀".repeat(TEXT_PART_UNITS / 2) + "end";
    await Promise.all([
      fs.writeTextFile("/q/big.slideshow.json", big),
      fs.writeTextFile("/q/big.slideshow.json", "{}"),
    ]);

    const parts = calls.map((call) => call.args as { text: string; part?: string });
    expect(parts.map((p) => p.part)).toEqual(["start", "middle", "end", undefined]);
    expect(
      parts
        .slice(0, 3)
        .map((p) => p.text)
        .join(""),
    ).toBe(big);
    for (const p of parts) {
      expect(new TextEncoder().encode(JSON.stringify(p)).length).toBeLessThan(16 * 1024 * 1024);
      expect(p.text.length).toBeLessThanOrEqual(TEXT_PART_UNITS);
    }
    // No part ends inside a surrogate pair.
    for (const p of parts) expect(p.text).toBe(new TextDecoder().decode(new TextEncoder().encode(p.text)));
  });

  it.each([
    ["an empty text", "", []],
    ["a text of one part", "abc", ["abc"]],
    ["a pair at the boundary", "ab😀c", ["ab", "😀c"]],
  ])("cuts %s into parts", (_name, text, expected) => {
    expect(textParts(text, 3)).toEqual(expected);
  });

  it("gives a null modification time when the file system has none", async () => {
    const { bridge } = fakeBridge(() => ({ size: 0, mtime: null, isFile: true, isDirectory: false, isSymlink: false }));
    expect((await createPluginApis(bridge).fs.stat("/x")).mtime).toBeNull();
  });

  it("passes a refusal on unchanged", async () => {
    const bridge: PluginBridge = {
      ...fakeBridge().bridge,
      invoke: async () => {
        throw new Error("Not allowed to read /etc: choose the file or its folder in an open or save dialog first");
      },
    };
    await expect(createPluginApis(bridge).fs.readDir("/etc")).rejects.toThrow(/Not allowed to read/);
  });
});

describe("dialogs", () => {
  it("opens a project file with its filter and answers null when cancelled", async () => {
    const { bridge, calls } = fakeBridge(() => null);
    const picked = await createPluginApis(bridge).dialogs.open({
      multiple: false,
      filters: [{ name: "Tessavolta Project", extensions: ["slideshow.json"] }],
    });
    expect(picked).toBeNull();
    expect(calls[0]).toEqual({
      command: "dialog:open",
      args: {
        title: undefined,
        directory: false,
        multiple: false,
        defaultPath: undefined,
        filters: [{ name: "Tessavolta Project", extensions: ["slideshow.json"] }],
      },
    });
  });

  it("answers a list for several files and sends message boxes", async () => {
    const { bridge, calls } = fakeBridge(({ command }) => (command === "dialog:open" ? ["/a.jpg", "/b.mp4"] : null));
    const { dialogs } = createPluginApis(bridge);
    expect(
      await dialogs.open({ multiple: true, filters: [{ name: "Media files", extensions: ["jpg", "mp4"] }] }),
    ).toEqual(["/a.jpg", "/b.mp4"]);
    await dialogs.message("Disk full", { title: "Export", kind: "error" });
    expect(calls[1]).toEqual({
      command: "dialog:message",
      args: { message: "Disk full", title: "Export", kind: "error" },
    });
  });
});

describe("stores", () => {
  it("loads once and reads missing keys as undefined", async () => {
    const saved = new Map<string, unknown>();
    const { bridge, calls } = fakeBridge(({ command, args }) => {
      if (command === "store:get") {
        const key = args?.key as string;
        return saved.has(key) ? { exists: true, value: saved.get(key) } : { exists: false, value: null };
      }
      if (command === "store:set") saved.set(args?.key as string, args?.value);
      return null;
    });
    const store = await createPluginApis(bridge).stores.load("app-settings.json", {
      defaults: { settings: { recentProjects: [] } },
      autoSave: true,
    });
    expect(calls[0]).toEqual({
      command: "store:load",
      args: { name: "app-settings.json", defaults: { settings: { recentProjects: [] } }, autoSave: true },
    });
    expect(await store.get("settings")).toBeUndefined();
    await store.set("settings", { recentProjects: [{ path: "/p/a.slideshow.json" }] });
    expect(await store.get("settings")).toEqual({ recentProjects: [{ path: "/p/a.slideshow.json" }] });
    await store.save();
    expect(calls.at(-1)).toEqual({ command: "store:save", args: { name: "app-settings.json" } });
  });
});

describe("notifications, opener, process and app", () => {
  it("maps each call to its command", async () => {
    const { bridge, calls } = fakeBridge(({ command }) => {
      if (command === "notification:is_permission_granted") return false;
      if (command === "notification:request_permission") return "denied";
      if (command === "app:version") return HOST_VERSION;
      return null;
    });
    const apis = createPluginApis(bridge);
    expect(await apis.notifications.isPermissionGranted()).toBe(false);
    expect(await apis.notifications.requestPermission()).toBe("denied");
    await apis.notifications.sendNotification({ title: "Export complete" });
    await apis.opener.revealItemInDir("/out/show.mp4");
    await apis.opener.openUrl("https://example.org");
    expect(await apis.app.getVersion()).toBe(HOST_VERSION);
    await apis.process.relaunch();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["notification:is_permission_granted", undefined],
      ["notification:request_permission", undefined],
      ["notification:notify", { title: "Export complete", body: "" }],
      ["opener:reveal_item_in_dir", { paths: ["/out/show.mp4"] }],
      ["opener:open_url", { url: "https://example.org" }],
      ["app:version", undefined],
      ["process:restart", undefined],
    ]);
  });
});

describe("window close requests", () => {
  it("destroys the window when no handler prevents the close", async () => {
    const { bridge, calls, emit } = fakeBridge();
    const { window } = createPluginApis(bridge);
    await flush();
    emit(WINDOW_CLOSE_REQUESTED, null);
    await flush();
    expect(calls.map((c) => c.command)).toEqual(["window:destroy"]);

    const handler = vi.fn();
    await window.onCloseRequested(handler);
    emit(WINDOW_CLOSE_REQUESTED, null);
    await flush();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(calls.map((c) => c.command)).toEqual(["window:destroy", "window:destroy"]);
  });

  it("keeps the window when a handler prevents the close, and again after it is removed", async () => {
    const { bridge, calls, emit } = fakeBridge();
    const { window } = createPluginApis(bridge);
    const unlisten = await window.onCloseRequested(async (event) => {
      await Promise.resolve();
      event.preventDefault();
    });
    await window.onCloseRequested(() => undefined);
    emit(WINDOW_CLOSE_REQUESTED, null);
    await flush();
    expect(calls).toEqual([]);

    unlisten();
    emit(WINDOW_CLOSE_REQUESTED, null);
    await flush();
    expect(calls.map((c) => c.command)).toEqual(["window:destroy"]);
  });

  it("keeps the window when a handler fails", async () => {
    const { bridge, calls, emit } = fakeBridge();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await createPluginApis(bridge).window.onCloseRequested(() => {
      throw new Error("store unavailable");
    });
    emit(WINDOW_CLOSE_REQUESTED, null);
    await flush();
    expect(calls).toEqual([]);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  it("asks the host for a close request or destroys at once", async () => {
    const { bridge, calls } = fakeBridge();
    const { window } = createPluginApis(bridge);
    await window.close();
    await window.destroy();
    expect(calls.map((c) => c.command)).toEqual(["window:close", "window:destroy"]);
  });
});

describe("updater", () => {
  it("answers null when up to date", async () => {
    const { bridge } = fakeBridge(() => null);
    expect(await createPluginApis(bridge).updater.check()).toBeNull();
  });

  it("offers an update that downloads with progress events and releases its handle", async () => {
    const channels: ProgressChannel<DownloadEvent>[] = [];
    const { bridge, calls } = fakeBridge(({ command, args }) => {
      if (command === "updater:check") {
        return { rid: 7, version: "0.14.0", currentVersion: HOST_VERSION, date: null, body: "Notes" };
      }
      if (command === "updater:download_and_install") {
        const channel = args?.onEvent as ProgressChannel<DownloadEvent>;
        channel.onmessage({ event: "Started", data: { contentLength: 10 } });
        channel.onmessage({ event: "Progress", data: { chunkLength: 10 } });
        channel.onmessage({ event: "Finished" });
      }
      return null;
    });
    const withChannels: PluginBridge = {
      ...bridge,
      createChannel: <T>() => {
        const channel = { onmessage: () => undefined } as ProgressChannel<T>;
        channels.push(channel as unknown as ProgressChannel<DownloadEvent>);
        return channel;
      },
    };
    const update = await createPluginApis(withChannels).updater.check();
    expect(update).toMatchObject({ version: "0.14.0", currentVersion: HOST_VERSION, date: undefined, body: "Notes" });
    const events: DownloadEvent[] = [];
    await update!.downloadAndInstall((event) => events.push(event));
    expect(events.map((e) => e.event)).toEqual(["Started", "Progress", "Finished"]);
    expect(calls[1]).toEqual({ command: "updater:download_and_install", args: { rid: 7, onEvent: channels[0] } });
    await update!.close();
    expect(calls[2]).toEqual({ command: "resources:close", args: { rid: 7 } });
  });
});
