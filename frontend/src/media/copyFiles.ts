import type { FileSystem } from "../platform/types";
import { joinPath } from "../utils/paths";
import type { MediaProgressListener } from "./mediaIo";

export type CopyFileSystem = Pick<FileSystem, "mkdir" | "exists" | "copyFile">;

const MAX_NUMBERED_COPY = 99;

/**
 * The last part of a path. "\" splits only a path written with backslashes
 * alone; elsewhere it is a character of the name.
 */
function sourceNameOf(path: string): string {
  const separator = path.includes("\\") && !path.includes("/") ? "\\" : "/";
  return path.slice(path.lastIndexOf(separator) + 1);
}

/** `name` with `suffix` before its extension (a leading dot starts no extension). */
export function insertBeforeExtension(name: string, suffix: string): string {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return `${name}${suffix}`;
  return `${name.slice(0, dot)}${suffix}${name.slice(dot)}`;
}

/**
 * A path in `folder` for `name` at which nothing exists: the name itself,
 * then "name (2)" to "name (99)", then the name with the current time in
 * milliseconds, numbered further while that too is taken.
 */
export async function uniqueDestinationPath(
  fs: Pick<FileSystem, "exists">,
  folder: string,
  name: string,
  nowMs: () => number = Date.now,
): Promise<string> {
  const plain = joinPath(folder, name);
  if (!(await fs.exists(plain))) return plain;
  for (let n = 2; n <= MAX_NUMBERED_COPY; n++) {
    const candidate = joinPath(folder, insertBeforeExtension(name, ` (${n})`));
    if (!(await fs.exists(candidate))) return candidate;
  }
  const stamp = nowMs();
  let candidate = joinPath(folder, insertBeforeExtension(name, `-${stamp}`));
  for (let n = 2; await fs.exists(candidate); n++) {
    candidate = joinPath(folder, insertBeforeExtension(name, `-${stamp}-${n}`));
  }
  return candidate;
}

/** Copies the files one after another into `folder` under free names; returns the copies' paths in source order. */
export async function copyFilesIntoFolder(
  fs: CopyFileSystem,
  sources: readonly string[],
  folder: string,
  onProgress?: MediaProgressListener,
  nowMs?: () => number,
): Promise<string[]> {
  await fs.mkdir(folder, { recursive: true });
  const copies: string[] = [];
  for (const source of sources) {
    const destination = await uniqueDestinationPath(fs, folder, sourceNameOf(source), nowMs);
    await fs.copyFile(source, destination);
    copies.push(destination);
    onProgress?.(copies.length, sources.length, destination);
  }
  return copies;
}
