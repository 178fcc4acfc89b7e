// Helpers for tests that script the media commands on the fake platform.
import type { FakePlatform } from "../platform/fake";
import type { ProgressChannel } from "../platform/types";
import { at } from "../utils/at";

export const okProbe = (data: Record<string, unknown> = {}) => ({
  status: "ok",
  data: {
    durationMs: null,
    width: null,
    height: null,
    sampleRate: null,
    channels: null,
    rotation: null,
    hasAudioStream: null,
    orientation: null,
    ...data,
  },
});

export const errorProbe = (code: string, message = "") => ({ status: "error", data: { code, message } });

/** Answers `probe_media_batch` with one result per item, sending a progress message for each first. */
export function scriptBatchProbe(
  platform: FakePlatform,
  resultFor: (item: { path: string; kind: string }, index: number) => unknown,
  extraMessages: unknown[] = [],
): void {
  platform.script.commandHandlers.probe_media_batch = (args) => {
    const items = args!.items as { path: string; kind: string }[];
    const channel = args!.onProgress as ProgressChannel<unknown>;
    const results = items.map(resultFor);
    results.forEach((result, index) =>
      channel.onmessage({ index, total: items.length, path: at(items, index).path, result }),
    );
    for (const message of extraMessages) channel.onmessage(message);
    return results;
  };
}
