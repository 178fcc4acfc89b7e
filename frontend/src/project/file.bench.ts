import { bench, describe } from "vitest";
import { largeProject } from "../test/largeProject";
import { parseProjectFile, serializeProjectFile } from "./file";

const project = largeProject(4960, 40);
const clock = () => new Date("2026-01-01T00:00:00Z");
const text = serializeProjectFile(project, clock);

describe(`project file, ${project.library.length} assets (${Math.round(text.length / 1024)} KiB)`, () => {
  bench("parseProjectFile", () => {
    if (!parseProjectFile(text).ok) throw new Error("unreadable");
  });
  bench("serializeProjectFile", () => {
    serializeProjectFile(project, clock);
  });
});
