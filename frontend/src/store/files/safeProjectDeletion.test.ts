import { describe, expect, it } from "vitest";
import { newProjectDocument, serializeProjectFile, type MediaAsset } from "../../project";
import { deleteProjectSafely, type DeletionFs } from "./safeProjectDeletion";

const PROJECT_FILE = "/p/show/show.slideshow.json";

/** A case-sensitive file tree, as the disk is on this platform. */
function memoryFs(files: Record<string, string>): DeletionFs & { paths(): string[] } {
  const tree = new Map(Object.entries(files));
  const under = (folder: string) => [...tree.keys()].filter((p) => p.startsWith(`${folder}/`));
  return {
    exists: async (path) => tree.has(path) || under(path).length > 0,
    readTextFile: async (path) => {
      const text = tree.get(path);
      if (text === undefined) throw new Error(`No such file: ${path}`);
      return text;
    },
    readDir: async (path) => {
      const names = new Set(under(path).map((p) => p.slice(path.length + 1).split("/")[0] ?? ""));
      return [...names].map((name) => ({ name }));
    },
    remove: async (path) => {
      tree.delete(path);
      for (const p of under(path)) tree.delete(p);
    },
    paths: () => [...tree.keys()].sort(),
  };
}

function copiedAsset(id: string, path: string): MediaAsset {
  return { id, kind: "image", path, fingerprint: id, status: "ready", storage: "project_copy" };
}

function projectText(assets: MediaAsset[]): string {
  const project = newProjectDocument("show");
  return serializeProjectFile({ ...project, library: assets });
}

describe("deleting a project from disk", () => {
  it.each([
    ["a folder that differs only in letter case", "/p/show/Visuals/keep.jpg"],
    ["an audio folder that differs only in letter case", "/p/show/AUDIO/keep.mp3"],
    ["a path that leaves the media folders", "/p/show/visuals/../keep.jpg"],
  ])("keeps the user's file in %s", async (_, userPath) => {
    const fs = memoryFs({
      [PROJECT_FILE]: projectText([copiedAsset("ours", "/p/show/visuals/a.jpg"), copiedAsset("theirs", userPath)]),
      "/p/show/visuals/a.jpg": "ours",
      [userPath.replace("/visuals/..", "")]: "the user's own",
    });
    expect(await deleteProjectSafely(fs, PROJECT_FILE)).toEqual({ ok: true });
    expect(fs.paths()).toEqual([userPath.replace("/visuals/..", "")]);
  });
});
