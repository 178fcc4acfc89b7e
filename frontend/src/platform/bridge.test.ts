import { afterEach, describe, expect, it, vi } from "vitest";
import { NativeBridge, createNativePlatform, toLocalFileUrl } from "./bridge";
import { at } from "../utils/at";
import { HOST_VERSION } from "../test/fixtures";

type Sent = { cmd: string; args: Record<string, unknown> };

/** A host that answers from a script and records what the page sent. */
function fakeHost(answer: (sent: Sent, push: (text: string) => void) => Promise<unknown>) {
  const sent: Sent[] = [];
  let bridge: NativeBridge | null = null;
  const push = (text: string) => bridge!.receive(text);
  const handler = {
    postMessage: vi.fn((body: string) => {
      const message = JSON.parse(body) as Sent;
      sent.push(message);
      return answer(message, push);
    }),
  };
  bridge = new NativeBridge(handler);
  return { bridge, sent };
}

const reply = (value: unknown, channels: Record<string, number> = {}) => JSON.stringify({ value, channels });
const channelMessage = (id: number, index: number, message: unknown) =>
  JSON.stringify({ kind: "channel", id, index, message });

describe("NativeBridge", () => {
  it("sends the name and arguments and answers with the reply's value", async () => {
    const { bridge, sent } = fakeHost(async () => reply({ status: "ok", data: 3 }));
    await expect(bridge.invoke("probe_media", { path: "/a.mp4" })).resolves.toEqual({ status: "ok", data: 3 });
    expect(sent).toEqual([{ cmd: "probe_media", args: { path: "/a.mp4" } }]);
  });

  it("turns the host's rejection into an Error with its message", async () => {
    const { bridge } = fakeHost(() => Promise.reject("Unknown command: nope"));
    await expect(bridge.invoke("nope")).rejects.toThrow(new Error("Unknown command: nope"));
  });

  it("refuses arguments that cannot be sent", async () => {
    const { bridge } = fakeHost(async () => reply(null));
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(bridge.invoke("x", cyclic)).rejects.toThrow(/Arguments of x cannot be sent/);
  });

  it("passes a channel as a marker and delivers its messages in order before the reply", async () => {
    const { bridge, sent } = fakeHost(async (message, push) => {
      const id = (message.args.onProgress as { __tessavoltaChannel: number }).__tessavoltaChannel;
      // Out of order on the wire, and the last one only after the reply.
      push(channelMessage(id, 1, "b"));
      push(channelMessage(id, 0, "a"));
      setTimeout(() => push(channelMessage(id, 2, "c")), 10);
      return reply("done", { [String(id)]: 3 });
    });
    const seen: string[] = [];
    const channel = bridge.createChannel<string>();
    channel.onmessage = (m) => seen.push(m);
    const result = await bridge.invoke("run_export", { request: {}, onProgress: channel });
    expect(result).toBe("done");
    expect(seen).toEqual(["a", "b", "c"]);
    expect(at(sent, 0).args.onProgress).toEqual({ __tessavoltaChannel: expect.any(Number) });
  });

  it("drops messages of a channel whose call has ended", async () => {
    let later: (() => void) | null = null;
    const { bridge } = fakeHost(async (message, push) => {
      const id = (message.args.c as { __tessavoltaChannel: number }).__tessavoltaChannel;
      later = () => push(channelMessage(id, 0, "late"));
      return reply(null, { [String(id)]: 0 });
    });
    const channel = bridge.createChannel<string>();
    const onmessage = vi.fn();
    channel.onmessage = onmessage;
    await bridge.invoke("x", { c: channel });
    later!();
    expect(onmessage).not.toHaveBeenCalled();
  });

  it("dispatches events to their listeners until each stops listening", async () => {
    const { bridge, sent } = fakeHost(async () => reply(null));
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await bridge.listen("update-menu-requested", a);
    await bridge.listen("update-menu-requested", b);
    const event = JSON.stringify({ kind: "event", event: "update-menu-requested", payload: null });
    bridge.receive(event);
    stopA();
    bridge.receive(event);
    bridge.receive(JSON.stringify({ kind: "event", event: "other", payload: 1 }));
    expect(a.mock.calls).toEqual([[null]]);
    expect(b.mock.calls).toEqual([[null], [null]]);
    expect(sent.map((s) => s.cmd)).toEqual(["event:listen", "event:listen", "event:unlisten"]);
  });

  it("keeps other listeners running when one throws", async () => {
    const { bridge } = fakeHost(async () => reply(null));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = vi.fn();
    await bridge.listen("e", () => {
      throw new Error("boom");
    });
    await bridge.listen("e", after);
    bridge.receive(JSON.stringify({ kind: "event", event: "e", payload: 1 }));
    expect(after).toHaveBeenCalledWith(1);
    error.mockRestore();
  });
});

describe("local-file URLs", () => {
  it.each([
    ["/home/ada/Pictures/a b.png", "http://127.0.0.1:5/tok/home/ada/Pictures/a%20b.png"],
    ["/tmp/ünï #1?.wav", "http://127.0.0.1:5/tok/tmp/%C3%BCn%C3%AF%20%231%3F.wav"],
    ["/media/disk//x%y.jpg", "http://127.0.0.1:5/tok/media/disk/x%25y.jpg"],
  ])("%s", (path, url) => {
    expect(toLocalFileUrl("http://127.0.0.1:5/tok", path)).toBe(url);
  });
});

describe("createNativePlatform", () => {
  afterEach(() => vi.restoreAllMocks());

  it("reads the app's identity through commands and reaches the plug-ins through the same bridge", async () => {
    const postMessage = vi.fn(async (body: string) => {
      const { cmd } = JSON.parse(body) as Sent;
      return reply(
        (
          {
            "app:version": HOST_VERSION,
            "app:name": "Tessavolta",
            "app:identifier": "com.tessavolta.app",
            "fs:exists": true,
          } as Record<string, unknown>
        )[cmd] ?? null,
      );
    });
    const w = {
      webkit: { messageHandlers: { tessavolta: { postMessage } } },
      __TESSAVOLTA_INIT__: { localFiles: "http://127.0.0.1:9/t", automation: false },
    };
    const platform = createNativePlatform(w);
    await expect(platform.app.getVersion()).resolves.toBe(HOST_VERSION);
    await expect(platform.app.getName()).resolves.toBe("Tessavolta");
    await expect(platform.app.getIdentifier()).resolves.toBe("com.tessavolta.app");
    expect(platform.localFileUrl("/tmp/a.png")).toBe("http://127.0.0.1:9/t/tmp/a.png");
    await expect(platform.fs.exists("/")).resolves.toBe(true);
    await expect(platform.updater.check()).resolves.toBeNull();
    const sent = postMessage.mock.calls.map(([body]) => (JSON.parse(body) as Sent).cmd);
    expect(sent).toContain("fs:exists");
    expect(sent).toContain("updater:check");
  });
});
