// Mounts the project store over the in-memory platform, with native probe
// commands answered from the files' names, for integration tests.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import type { ReactNode } from "react";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakePlatform } from "../../platform/fake";
import type { ProgressChannel } from "../../platform/types";
import { EventLogProvider, ToastProvider, useToast, type Toast } from "../../notices";
import { createMemorySettingsStore, type AppSettingsStore } from "../../settings";
import type { ProjectStoreDeps, ToastRequest } from "../deps";
import { newProjectDocument, serializeProjectFile } from "../../project";
import type { Project } from "../../project/types";
import { createPlatformStoreDeps } from "../platformDeps";
import { ProjectStoreController } from "../projectStoreController";
import { IDLE_MEDIA_IMPORT, type MediaImportState } from "../types";
import { ProjectStoreProvider } from "../ProjectStoreProvider";
import { useProjectStore } from "../useProjectStore";
import type { ImportMediaRequest, ProjectStore, ProjectStoreSnapshot } from "../types";

/**
 * What a test file that mounts the whole store over the in-memory platform
 * sets up: room on a busy machine, and a clean page and real timers after
 * every test.
 */
export function setUpWholeStoreTests(): void {
  vi.setConfig({ testTimeout: 20_000 });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
}

export interface ProbeScript {
  /** Probe replies by path; the default answers from the file's kind. */
  reply?: (path: string, kind: string) => unknown;
  inspectorUnavailable?: boolean;
}

export const nullProbe = {
  durationMs: null,
  width: null,
  height: null,
  sampleRate: null,
  channels: null,
  rotation: null,
  hasAudioStream: null,
  orientation: null,
};

export function defaultProbeReply(path: string, kind: string): unknown {
  if (path.includes("broken")) return { status: "error", data: { code: "unreadable", message: "cannot read" } };
  if (kind === "song") {
    return {
      status: "ok",
      data: { ...nullProbe, durationMs: 10_000, sampleRate: 48_000, channels: 2, hasAudioStream: true },
    };
  }
  if (kind === "video") {
    return {
      status: "ok",
      data: {
        ...nullProbe,
        durationMs: 4_000,
        width: 1920,
        height: 1080,
        rotation: 0,
        hasAudioStream: true,
        sampleRate: 48_000,
        channels: 2,
      },
    };
  }
  return { status: "ok", data: { ...nullProbe, width: 4000, height: 3000, orientation: 1 } };
}

export function installProbeCommands(platform: FakePlatform, script: ProbeScript = {}): void {
  platform.script.commandHandlers.verify_media_inspector = () =>
    script.inspectorUnavailable
      ? { status: "error", data: { code: "inspector_unavailable", message: "  " } }
      : { status: "ok", data: nullProbe };
  platform.script.commandHandlers.probe_media_batch = (args) => {
    const items = (args?.items ?? []) as { path: string; kind: string }[];
    const channel = args?.onProgress as ProgressChannel<unknown> | undefined;
    return items.map((item, index) => {
      const result = (script.reply ?? defaultProbeReply)(item.path, item.kind);
      channel?.onmessage({ index, total: items.length, path: item.path, result });
      return result;
    });
  };
}

export interface Harness {
  platform: FakePlatform;
  settings: AppSettingsStore;
  /** The newest store value. */
  readonly store: ProjectStore;
  readonly toasts: Toast[];
}

export function mountStore(
  options: {
    platform?: FakePlatform;
    settings?: AppSettingsStore;
    deps?: Partial<ProjectStoreDeps>;
    initialSnapshot?: ProjectStoreSnapshot;
    children?: ReactNode;
  } = {},
): Harness {
  const platform = options.platform ?? createFakePlatform({ now: () => new Date("2026-01-02T03:04:05.000Z") });
  setPlatform(platform);
  if (!platform.script.commandHandlers.probe_media_batch) installProbeCommands(platform);
  const settings = options.settings ?? createMemorySettingsStore();
  let current: ProjectStore | null = null;
  let toasts: Toast[] = [];
  function Capture() {
    current = useProjectStore();
    toasts = useToast().toasts;
    return null;
  }
  render(
    <EventLogProvider>
      <ToastProvider>
        <ProjectStoreProvider settingsStore={settings} deps={options.deps} initialSnapshot={options.initialSnapshot}>
          <Capture />
          {options.children}
        </ProjectStoreProvider>
      </ToastProvider>
    </EventLogProvider>,
  );
  return {
    platform,
    settings,
    get store() {
      if (!current) throw new Error("store not mounted");
      return current;
    },
    get toasts() {
      return toasts;
    },
  };
}

/** Lets every pending promise of the fake platform settle. */
export async function settle(rounds = 30): Promise<void> {
  await act(async () => {
    for (let i = 0; i < rounds; i += 1) await Promise.resolve();
  });
}

export async function run<T>(operation: () => Promise<T> | T): Promise<T> {
  let result!: T;
  await act(async () => {
    result = await operation();
  });
  await settle();
  return result;
}

/** Creates a project through the create dialog: name, parent folder, Create. */
export async function createProjectThroughDialog(h: Harness, name: string, location: string): Promise<void> {
  h.platform.fs.seedDir(location);
  await run(() => h.store.requestCreateNewProject());
  const dialog = screen.getByRole("dialog", { name: "Create project" });
  fireEvent.change(within(dialog).getByLabelText("Project name"), { target: { value: name } });
  h.platform.script.openAnswers.push(location);
  await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Select parent folder" })));
  await run(() => fireEvent.click(within(dialog).getByRole("button", { name: "Create" })));
}

export function seedMedia(platform: FakePlatform, folder: string, names: string[]): string[] {
  return names.map((name) => {
    const path = `${folder}/${name}`;
    platform.fs.seedFile(path, `media:${name}`);
    return path;
  });
}

/** Imports a whole folder through the controller: onto the visual track and referenced in place unless told. */
export function importFolderWith(
  controller: ProjectStoreController,
  folder: string,
  { target = "visuals", storage = "in_place" }: Partial<Pick<ImportMediaRequest, "target" | "storage">> = {},
): Promise<void> {
  return controller.media.importMedia({ sourcePaths: [folder], sourceType: "folder", target, storage });
}

/** A controller over the fake platform with a fresh project open, for tests that watch every state. */
export function controllerWithProject(options: { filePath?: string | null; project?: Project } = {}) {
  const platform = createFakePlatform({ now: () => new Date("2026-01-02T03:04:05.000Z") });
  installProbeCommands(platform);
  setPlatform(platform);
  const project = options.project ?? newProjectDocument("Test");
  const filePath = options.filePath === undefined ? "/p/test/test.slideshow.json" : options.filePath;
  if (filePath !== null) platform.fs.seedFile(filePath, serializeProjectFile(project));
  const toasts: ToastRequest[] = [];
  const events: ToastRequest[] = [];
  const deps = createPlatformStoreDeps({
    settingsStore: createMemorySettingsStore(),
    pushToast: (t) => toasts.push(t),
    logEvent: (e) => events.push(e),
  });
  const controller = new ProjectStoreController(deps, {
    project,
    filePath,
    isDirty: false,
    lastError: null,
    mediaImport: IDLE_MEDIA_IMPORT,
  });
  return { controller, platform, toasts, events };
}

/** Every distinct import state the controller publishes from now on. */
export function recordImportStates(controller: ProjectStoreController): MediaImportState[] {
  const states: MediaImportState[] = [];
  let last = controller.snapshot.mediaImport;
  controller.subscribe(() => {
    const next = controller.snapshot.mediaImport;
    if (next !== last) states.push(next);
    last = next;
  });
  return states;
}

export async function until(condition: () => boolean, rounds = 500): Promise<void> {
  for (let i = 0; i < rounds; i += 1) {
    if (condition()) return;
    await Promise.resolve();
  }
  throw new Error("condition never held");
}
