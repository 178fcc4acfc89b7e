// Media import: scan → copy → probe → lay out. One import runs at a time; its
// progress is published only while its project is still the open one, and
// the result lands on top of whatever the user changed meanwhile.
import type { MediaAsset, Project } from "../../project/types";
import { projectBundleLayout } from "../../project";
import { at, errorMessageOf } from "../../utils";
import { appendImportedClips } from "../../timeline";
import {
  addScannedSongs,
  addScannedVisuals,
  classifySongFiles,
  classifyVisualFiles,
  createMediaAsset,
  dialogExtensionsFor,
  probeFailedEvent,
  skippedEntriesMessage,
  skippedFileEvent,
  type MediaFileStat,
} from "../../media";
import { MediaInspectorUnavailableError } from "../../native";
import type { ProjectStoreDeps } from "../deps";
import { ioError, type StoreCell } from "../storeState";
import {
  IDLE_MEDIA_IMPORT,
  type ImportMediaRequest,
  type MediaImportState,
  type MediaImportTarget,
  type ProjectStoreSnapshot,
} from "../types";
import { overlayProbeResults } from "../document/projectEdits";
import { importProgress, type ImportStep } from "./importProgress";

export const SAVE_BEFORE_COPY_MESSAGE = "Save the project before copying media into the project folder.";

export type MediaImportWorld = Pick<
  ProjectStoreDeps,
  "pickFolder" | "pickFiles" | "listTopLevelFiles" | "statPath" | "copyFilesIntoFolder" | "reprobeLibrary" | "logEvent"
>;

export interface ImportDocument {
  commit(project: Project): void;
  resetHistory(): void;
}

export class MediaImporter {
  private running = false;

  constructor(
    private readonly cell: StoreCell,
    private readonly world: MediaImportWorld,
    private readonly document: ImportDocument,
  ) {}

  get isImporting(): boolean {
    return this.running;
  }

  pickMediaFolder = (): Promise<string | null> => this.world.pickFolder();

  pickMediaFiles = (target: MediaImportTarget): Promise<string[] | null> =>
    this.world.pickFiles(dialogExtensionsFor(target));

  /** Publishes import progress while the import's project is still the open one. */
  private setImportState(projectId: string, mediaImport: MediaImportState): void {
    if (this.cell.snapshot.project?.id !== projectId) return;
    this.cell.patchSnapshot({ mediaImport });
  }

  importMedia = async (request: ImportMediaRequest): Promise<void> => {
    const start = this.cell.snapshot;
    const project = start.project;
    if (!project || request.sourcePaths.length === 0 || this.running) return;
    if (request.storage === "project_copy" && start.filePath === null) {
      this.cell.setError(ioError(SAVE_BEFORE_COPY_MESSAGE));
      return;
    }
    this.running = true;
    try {
      await this.runImport(request, project.id, start.filePath);
    } finally {
      this.running = false;
    }
  };

  private async runImport(request: ImportMediaRequest, projectId: string, filePath: string | null): Promise<void> {
    const { target } = request;
    const announce = (step: ImportStep) => this.setImportState(projectId, importProgress(target, step));
    announce({ phase: "scanning", before: 0, done: 0, total: 0, path: null });

    let beforeMerge: ProjectStoreSnapshot | null = null;
    let merged: Project | null = null;
    try {
      // Candidates.
      let stats: MediaFileStat[];
      const skipped: { path: string; reason: string }[] = [];
      if (request.sourceType === "folder") {
        stats = await this.world.listTopLevelFiles(
          at(request.sourcePaths, 0),
          (done, kept, path) => announce({ phase: "scanning", before: 0, done, total: kept, path }),
          (path, reason) => {
            skipped.push({ path, reason });
            this.world.logEvent({ kind: "warning", message: skippedFileEvent(path, reason) });
          },
        );
      } else {
        stats = await Promise.all(request.sourcePaths.map((path) => this.world.statPath(path)));
      }
      const classify = target === "audio" ? classifySongFiles : classifyVisualFiles;
      let entries: MediaAsset[] = classify(stats).map((asset) => ({ ...asset, storage: request.storage }));

      // Copies into the project's own folder.
      let root: string | null = request.sourceType === "folder" ? at(request.sourcePaths, 0) : null;
      if (request.storage === "project_copy" && filePath !== null) {
        const layout = projectBundleLayout(filePath);
        const folder = target === "audio" ? layout.audioDir : layout.visualsDir;
        announce({ phase: "copying", before: 0, done: 0, total: entries.length, path: null });
        const copies = await this.world.copyFilesIntoFolder(
          entries.map((e) => e.path),
          folder,
          (done, total, path) => announce({ phase: "copying", before: 0, done, total, path }),
        );
        const copyStats = await Promise.all(copies.map((path) => this.world.statPath(path)));
        entries = copyStats.map((stat, i) => ({
          ...createMediaAsset(stat, at(entries, i).kind),
          storage: "project_copy",
        }));
        root = folder;
      }

      // Merge, published at once.
      const current = this.cell.snapshot;
      if (current.project?.id !== projectId) return;
      beforeMerge = current;
      const mergedProject =
        target === "audio"
          ? addScannedSongs(current.project, root, entries)
          : addScannedVisuals(current.project, root, entries);
      merged = mergedProject;
      this.document.commit(mergedProject);

      const knownIds = new Set(current.project.library.map((a) => a.id));
      const newIds = mergedProject.library.filter((a) => !knownIds.has(a.id));
      const newSongIds = newIds.filter((a) => a.kind === "song").map((a) => a.id);
      const newVisualIds = newIds.filter((a) => a.kind !== "song").map((a) => a.id);
      const forced = new Set(entries.map((e) => e.path));
      const n = entries.length;
      const m = mergedProject.library.filter(
        (a) => forced.has(a.path) || !a.probe || a.status === "probe_failed",
      ).length;

      // Probe.
      announce({ phase: "probing", before: n, done: 0, total: m, path: null });
      const probed = await this.world.reprobeLibrary(
        mergedProject.library,
        forced,
        (payload) => announce({ phase: "probing", before: n, done: payload.index + 1, total: m, path: payload.path }),
        (path, reason) => this.world.logEvent({ kind: "error", message: probeFailedEvent(path, reason) }),
      );

      // Lay out, on top of whatever the user changed meanwhile.
      const live = this.cell.snapshot.project;
      if (!live || live.id !== projectId) return;
      const withProbes = { ...live, library: overlayProbeResults(live.library, mergedProject.library, probed) };
      const present = new Set(withProbes.library.map((a) => a.id));
      if (withProbes.timeline.songClips.length === 0 && withProbes.timeline.imageClips.length === 0) {
        announce({ phase: "generating", before: n + m, done: 0, total: 0, path: null });
      }
      const generated = appendImportedClips(
        withProbes,
        newSongIds.filter((id) => present.has(id)),
        newVisualIds.filter((id) => present.has(id)),
      );
      const result: Project = {
        ...generated,
        clipRemovalSettings: { ...generated.clipRemovalSettings, defaultMediaImportStorage: request.storage },
      };
      this.document.commit(result);
      this.setImportState(projectId, IDLE_MEDIA_IMPORT);
      this.document.resetHistory();
      if (skipped.length > 0) this.cell.patchSnapshot({ lastError: ioError(skippedEntriesMessage(skipped)) });
    } catch (error) {
      this.rollBackImport(projectId, beforeMerge, merged);
      const message = error instanceof MediaInspectorUnavailableError ? error.message : errorMessageOf(error);
      if (this.cell.snapshot.project?.id === projectId) {
        this.cell.patchSnapshot({ mediaImport: IDLE_MEDIA_IMPORT, lastError: ioError(message) });
      }
    }
  }

  /** Undoes the merge of a failed import; files already copied stay on disk. */
  private rollBackImport(projectId: string, beforeMerge: ProjectStoreSnapshot | null, merged: Project | null): void {
    const now = this.cell.snapshot;
    if (!beforeMerge?.project || !merged || now.project?.id !== projectId) return;
    if (now.project === merged) {
      this.cell.setSnapshot({ ...now, project: beforeMerge.project, isDirty: beforeMerge.isDirty });
      return;
    }
    // Edits came in after the merge: drop only the entries the import added.
    const known = new Set(beforeMerge.project.library.map((a) => a.id));
    const used = new Set([
      ...now.project.timeline.songClips.map((c) => c.assetId),
      ...now.project.timeline.imageClips.map((c) => c.assetId),
    ]);
    this.document.commit({
      ...now.project,
      mediaRoots: beforeMerge.project.mediaRoots,
      library: now.project.library.filter((a) => known.has(a.id) || used.has(a.id)),
    });
  }
}
