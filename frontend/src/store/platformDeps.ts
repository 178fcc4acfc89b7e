// The project store's outside world, over the platform module.
import { getPlatform } from "../platform";
import {
  createPlatformRevealClient,
  createProjectFileIO,
  createProjectFsClient,
  createProjectOnDisk,
  revealProjectFolder,
  type ProjectFileIO,
} from "../project";
import { createProbeClient, reprobeLibrary } from "../native";
import { clearThumbnailCaches } from "../thumbnails/thumbnailCache";
import { createMediaIoClient, copyFilesIntoFolder } from "../media";
import type { AppSettingsStore } from "../settings";
import type { ProjectStoreDeps, ToastRequest } from "./deps";
import { deleteProjectSafely } from "./files/safeProjectDeletion";

export interface PlatformDepsOptions {
  settingsStore: AppSettingsStore;
  fileIO?: ProjectFileIO;
  pushToast: (toast: ToastRequest) => void;
  logEvent: (event: ToastRequest) => void;
}

export function createPlatformStoreDeps({
  settingsStore,
  fileIO,
  pushToast,
  logEvent,
}: PlatformDepsOptions): ProjectStoreDeps {
  const files = fileIO ?? createProjectFileIO();
  const folders = createProjectFsClient();
  const media = createMediaIoClient();
  const probe = createProbeClient();
  const fs = () => getPlatform().fs;
  return {
    readText: (path) => files.readText(path),
    writeText: (path, text) => files.writeText(path, text),
    pickOpenPath: () => files.pickOpenPath(),
    pickSavePath: (name) => files.pickSavePath(name),
    createProjectOnDisk: (name, location) => createProjectOnDisk(name, location, files, folders),
    deleteProject: (path) =>
      deleteProjectSafely(
        {
          exists: (p) => fs().exists(p),
          readTextFile: (p) => fs().readTextFile(p),
          readDir: (p) => fs().readDir(p),
          remove: (p) => fs().remove(p),
        },
        path,
      ),
    revealProject: (path) => revealProjectFolder(path, createPlatformRevealClient()),
    removeFile: (path) => fs().remove(path),
    destroyWindow: () => getPlatform().window.destroy(),
    settingsStore,
    pickFolder: () => media.pickFolder(),
    pickFiles: (extensions) => media.pickFiles(extensions),
    listTopLevelFiles: (folder, onProgress, onSkipped) => media.listTopLevelFiles(folder, onProgress, onSkipped),
    statPath: (path) => media.statPath(path),
    fileExists: (path) => media.fileExists(path),
    copyFilesIntoFolder: (sources, destination, onProgress) =>
      copyFilesIntoFolder(fs(), sources, destination, onProgress),
    reprobeLibrary: (library, forced, onProgress, onFailed) =>
      reprobeLibrary(library, forced, probe, onProgress, onFailed),
    pushToast,
    logEvent,
    clearThumbnailCaches,
  };
}
