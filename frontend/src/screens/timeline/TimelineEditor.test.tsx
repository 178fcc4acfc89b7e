import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { largeProject } from "../../test/largeProject";
import { TimelineEditor } from "./TimelineEditor";

afterEach(cleanup);

const noop = () => undefined;

it("draws only the blocks near the visible stretch of a long timeline", () => {
  const project = largeProject(600, 4);
  render(
    <TimelineEditor
      project={project}
      playheadMs={0}
      onPlayheadChange={noop}
      selectedClipId={null}
      onSelectClip={noop}
      onApplyOp={noop}
      onTimelineZoomChange={noop}
      editMode={null}
      onEditModeChange={noop}
      onSplitClip={noop}
      onDeleteSelected={noop}
      canUndo={false}
      canRedo={false}
      onUndo={noop}
      onRedo={noop}
      onMasterVolumeChange={noop}
      isPlaying={false}
    />,
  );
  const drawn = screen.getAllByRole("button", { name: /^image clip/ });
  expect(drawn.length).toBeGreaterThan(0);
  expect(drawn.length).toBeLessThan(project.timeline.imageClips.length);
  expect(drawn[0]).toHaveAttribute("data-clip-id", project.timeline.imageClips[0]!.id);
  const last = project.timeline.imageClips.at(-1)!;
  expect(document.querySelector(`[data-clip-id="${last.id}"]`)).toBeNull();
});
