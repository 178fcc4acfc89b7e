// Scenarios shared by the store's tests: a project made through the create
// dialog, media imported into it, an unsaved edit.
import { expect } from "vitest";
import { createProjectThroughDialog, run, seedMedia, type Harness } from "./storeHarness";

export const PROJECT_FILE = "/home/u/Shows/beach-trip/beach-trip.slideshow.json";

export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export async function newProject(h: Harness, name = "Beach Trip", location = "/home/u/Shows"): Promise<void> {
  await createProjectThroughDialog(h, name, location);
  expect(h.store.project?.name).toBe(name);
}

export async function importFolder(
  h: Harness,
  folder: string,
  target: "audio" | "visuals",
  storage: "in_place" | "project_copy" = "in_place",
) {
  await run(() => h.store.importMedia({ sourcePaths: [folder], sourceType: "folder", target, storage }));
}

export async function projectWithMedia(h: Harness): Promise<void> {
  await newProject(h);
  seedMedia(h.platform, "/media/songs", ["one.mp3"]);
  seedMedia(h.platform, "/media/photos", ["a.jpg", "b.jpg", "c.jpg"]);
  await importFolder(h, "/media/songs", "audio");
  await importFolder(h, "/media/photos", "visuals");
}

export async function makeDirty(h: Harness): Promise<void> {
  await run(() => h.store.updateProjectName(`${h.store.project!.name} x`));
  expect(h.store.isDirty).toBe(true);
}
