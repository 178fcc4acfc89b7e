import type { z } from "zod";
import type { Commands } from "../platform/types";
import { withoutNulls } from "./normalize";

const ignore = () => {};

/**
 * Invokes a long command with a fresh progress channel under `channelKey`.
 * Each message is normalised and checked; messages that fail the check, and
 * failures of the listener itself, are dropped. Once the call has ended the
 * channel ignores everything, so no message is handled after the reply.
 */
export async function invokeWithProgress<P>(
  commands: Commands,
  command: string,
  args: Record<string, unknown>,
  channelKey: string,
  progressSchema: z.ZodType<P>,
  onProgress?: (message: P) => void,
): Promise<unknown> {
  const channel = commands.createChannel<unknown>();
  channel.onmessage = (raw) => {
    if (!onProgress) return;
    const parsed = progressSchema.safeParse(withoutNulls(raw));
    if (!parsed.success) return;
    try {
      onProgress(parsed.data);
    } catch {
      // A listener's failure must not break the run it listens to.
    }
  };
  try {
    return await commands.invoke<unknown>(command, { ...args, [channelKey]: channel });
  } finally {
    channel.onmessage = ignore;
  }
}
