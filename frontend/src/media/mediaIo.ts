import { getPlatform } from "../platform";
import type { Dialogs, FileSystem } from "../platform/types";
import { errorMessageOf } from "../utils/errors";
import { fileNameOf, joinPath } from "../utils/paths";
import { isHostRefusal, OUTSIDE_READABLE_FOLDERS_TEXT } from "./hostRefusal";

/** What an import knows of one file. */
export interface MediaFileStat {
  name: string;
  path: string;
  sizeBytes: number;
  /** Milliseconds since the epoch; null when the file system reports no time. */
  mtimeMs: number | null;
}

/** Reported after each file: files done, files in all, the file's path. */
export type MediaProgressListener = (done: number, total: number, path: string) => void;

/** An entry of a folder that is not imported, and why, for the import's notice. */
export type MediaSkipListener = (path: string, reason: string) => void;

export interface MediaIoClient {
  pickFolder(): Promise<string | null>;
  pickFiles(extensions: string[]): Promise<string[] | null>;
  listTopLevelFiles(
    folder: string,
    onProgress?: MediaProgressListener,
    onSkipped?: MediaSkipListener,
  ): Promise<MediaFileStat[]>;
  statPath(path: string): Promise<MediaFileStat>;
  fileExists(path: string): Promise<boolean>;
}

export interface MediaIoPlatform {
  fs: Pick<FileSystem, "readDir" | "stat" | "exists">;
  dialogs: Pick<Dialogs, "open">;
}

export function createMediaIoClient(platform?: MediaIoPlatform): MediaIoClient {
  const current = () => platform ?? getPlatform();

  const statPath = async (path: string): Promise<MediaFileStat> => {
    const info = await current().fs.stat(path);
    return { name: fileNameOf(path), path, sizeBytes: info.size, mtimeMs: info.mtime ? info.mtime.getTime() : null };
  };

  return {
    async pickFolder() {
      const answer = await current().dialogs.open({ directory: true, multiple: false });
      if (answer === null) return null;
      return Array.isArray(answer) ? (answer[0] ?? null) : answer;
    },
    async pickFiles(extensions) {
      const answer = await current().dialogs.open({
        multiple: true,
        filters: [{ name: "Media files", extensions: [...extensions] }],
      });
      if (answer === null) return null;
      return Array.isArray(answer) ? answer : [answer];
    },
    async listTopLevelFiles(folder, onProgress, onSkipped) {
      const entries = await current().fs.readDir(folder);
      // A link is judged by what it points to: the status of its target (which
      // the native side gives only inside what the app may read) says whether
      // it is a regular file.
      const kept = entries.filter(
        (entry) => (entry.isFile || entry.isSymlink) && entry.name.trim() !== "" && !entry.name.startsWith("."),
      );
      const stats: MediaFileStat[] = [];
      let done = 0;
      for (const entry of kept) {
        const path = joinPath(folder, entry.name);
        // One entry that cannot be read (a name that is not UTF-8, a link that
        // leads outside or nowhere) is left out and named; the rest imports.
        try {
          const info = await current().fs.stat(path);
          if (info.isFile) {
            stats.push({ name: fileNameOf(path), path, sizeBytes: info.size, mtimeMs: info.mtime?.getTime() ?? null });
          } else {
            onSkipped?.(path, "not a regular file");
          }
        } catch (error) {
          onSkipped?.(path, isHostRefusal(error) ? OUTSIDE_READABLE_FOLDERS_TEXT : errorMessageOf(error));
        }
        onProgress?.(++done, kept.length, path);
      }
      return stats;
    },
    statPath,
    async fileExists(path) {
      return current().fs.exists(path);
    },
  };
}
