import { getPlatform } from "../platform";
import type { Commands } from "../platform/types";
import { invokeWithProgress } from "./channelCall";
import { withoutNulls } from "./normalize";
import {
  probeBatchReplySchema,
  probeProgressPayloadSchema,
  probeResultSchema,
  type ProbeMediaItem,
  type ProbeProgressPayload,
  type ProbeResult,
} from "./probeSchemas";

export interface ProbeClient {
  verifyMediaInspector(): Promise<ProbeResult>;
  probeMediaBatch(
    items: ProbeMediaItem[],
    onProgress?: (message: ProbeProgressPayload) => void,
  ): Promise<ProbeResult[]>;
  probeMedia(path: string, kind: ProbeMediaItem["kind"]): Promise<ProbeResult>;
}

/** The commands in use: the given ones, else the installed platform's at the time of the call. */
export function commandsOf(commands?: Commands): Commands {
  return commands ?? getPlatform().commands;
}

/** The media-probe commands; keeps no state. Rejected calls and malformed replies throw. */
export function createProbeClient(commands?: Commands): ProbeClient {
  return {
    async verifyMediaInspector() {
      const reply = await commandsOf(commands).invoke<unknown>("verify_media_inspector");
      return probeResultSchema.parse(withoutNulls(reply));
    },
    async probeMediaBatch(items, onProgress) {
      const reply = await invokeWithProgress(
        commandsOf(commands),
        "probe_media_batch",
        { items: items.map(({ path, kind }) => ({ path, kind })) },
        "onProgress",
        probeProgressPayloadSchema,
        onProgress,
      );
      return probeBatchReplySchema.parse(withoutNulls(reply));
    },
    async probeMedia(path, kind) {
      const reply = await commandsOf(commands).invoke<unknown>("probe_media", { path, kind });
      return probeResultSchema.parse(withoutNulls(reply));
    },
  };
}
