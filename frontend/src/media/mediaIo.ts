import { getPlatform } from "../platform";
import type { Dialogs, FileSystem } from "../platform/types";
import { fileNameOf, joinPath } from "../utils/paths";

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

export interface MediaIoClient {
  pickFolder(): Promise<string | null>;
  pickFiles(extensions: string[]): Promise<string[] | null>;
  listTopLevelFiles(folder: string, onProgress?: MediaProgressListener): Promise<MediaFileStat[]>;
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
    async listTopLevelFiles(folder, onProgress) {
      const entries = await current().fs.readDir(folder);
      const kept = entries.filter(
        (entry) => entry.isFile && !entry.isSymlink && entry.name.trim() !== "" && !entry.name.startsWith("."),
      );
      const stats: MediaFileStat[] = [];
      for (const entry of kept) {
        const stat = await statPath(joinPath(folder, entry.name));
        stats.push(stat);
        onProgress?.(stats.length, kept.length, stat.path);
      }
      return stats;
    },
    statPath,
    async fileExists(path) {
      return current().fs.exists(path);
    },
  };
}
