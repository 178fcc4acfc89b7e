// The project's file, folder and dialog clients over the platform module.
import { getPlatform } from "../platform";
import type { Platform } from "../platform/types";
import { createRevealClient, type RevealClient } from "../utils/reveal";
import { ensureProjectFileExtension, type ProjectFsClient } from "./bundle";

export interface ProjectFileIO {
  pickOpenPath(): Promise<string | null>;
  pickSavePath(defaultName: string): Promise<string | null>;
  readText(path: string): Promise<string>;
  writeText(path: string, text: string): Promise<void>;
}

export const PROJECT_FILE_FILTER = Object.freeze({ name: "Tessavolta Project", extensions: ["slideshow.json"] });

type PlatformSource = () => Platform;

function firstPath(answer: string | string[] | null): string | null {
  if (answer === null) return null;
  if (Array.isArray(answer)) return answer[0] ?? null;
  return answer;
}

export function createProjectFileIO(platform: PlatformSource = getPlatform): ProjectFileIO {
  return {
    async pickOpenPath() {
      const answer = await platform().dialogs.open({
        multiple: false,
        directory: false,
        filters: [{ ...PROJECT_FILE_FILTER, extensions: [...PROJECT_FILE_FILTER.extensions] }],
      });
      return firstPath(answer);
    },
    async pickSavePath(defaultName) {
      const answer = await platform().dialogs.save({
        defaultPath: ensureProjectFileExtension(defaultName),
        filters: [{ ...PROJECT_FILE_FILTER, extensions: [...PROJECT_FILE_FILTER.extensions] }],
      });
      return answer === null ? null : ensureProjectFileExtension(answer);
    },
    readText: (path) => platform().fs.readTextFile(path),
    writeText: (path, text) => platform().fs.writeTextFile(path, text),
  };
}

export function createProjectFsClient(platform: PlatformSource = getPlatform): ProjectFsClient {
  return {
    directoryExists: (path) => platform().fs.exists(path),
    fileExists: (path) => platform().fs.exists(path),
    createDirectory: (path) => platform().fs.mkdir(path, { recursive: true }),
    removeDirectory: (path) => platform().fs.remove(path, { recursive: true }),
  };
}

export function createPlatformRevealClient(platform: PlatformSource = getPlatform): RevealClient {
  return { revealPath: (path) => createRevealClient(platform().opener).revealPath(path) };
}
