import type { Opener } from "../platform/types";
import { errorMessageOf } from "./errors";

/** Shows a file selected in its folder in the system file manager. */
export interface RevealClient {
  revealPath(path: string): Promise<void>;
}

/** A reveal client over the platform's opener. */
export function createRevealClient(opener: Pick<Opener, "revealItemInDir">): RevealClient {
  return { revealPath: (path) => opener.revealItemInDir(path) };
}

export type RevealResult = { ok: true } | { ok: false; message: string };

export async function revealPathSafely(
  path: string,
  client: RevealClient,
  fallbackMessage: string,
): Promise<RevealResult> {
  try {
    await client.revealPath(path);
    return { ok: true };
  } catch (error) {
    const message = errorMessageOf(error);
    return { ok: false, message: message === "" ? fallbackMessage : message };
  }
}
