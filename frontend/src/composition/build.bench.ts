import { bench, describe } from "vitest";
import { deepFreeze } from "../test/freeze";
import { largeProject } from "../test/largeProject";
import { buildComposition } from "./build";

const project = deepFreeze(largeProject(2000, 40));
const canvas = { width: 1920, height: 1080, fps: 30 };
const withPauses = deepFreeze({
  ...project.timeline,
  imageClips: project.timeline.imageClips.map((clip, i) => (i % 10 === 9 ? { ...clip, pauseMusic: true } : clip)),
});

describe("composition, 2000 visual clips", () => {
  bench("buildComposition", () => {
    buildComposition(project.timeline, canvas, project.library, 1);
  });
  bench("buildComposition with 200 pause clips", () => {
    buildComposition(withPauses, canvas, project.library, 1);
  });
});
