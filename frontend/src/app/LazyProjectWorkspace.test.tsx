import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../project/types";

// A stand-in for the workspace's own chunk, counting how often it is taken in;
// each test sees the module state of a freshly started page.
const chunk = vi.hoisted(() => ({ loads: 0 }));
vi.mock("./ProjectWorkspace", () => ({
  get ProjectWorkspace() {
    chunk.loads += 1;
    return ({ project }: { project: Project }) => <p>workspace of {project.name}</p>;
  },
}));

const project = { name: "Beach Trip" } as Project;
const props = { project, tab: "timeline" as const, onSelect: () => {} };

async function freshModule() {
  vi.resetModules();
  chunk.loads = 0;
  return import("./LazyProjectWorkspace");
}

afterEach(cleanup);

describe("the project workspace's own chunk", () => {
  it("shows a short wait when a project opens before the code is in, then the workspace", async () => {
    const { LazyProjectWorkspace } = await freshModule();
    render(<LazyProjectWorkspace {...props} />);
    expect(screen.getByText("Loading the project…")).toBeInTheDocument();
    expect(await screen.findByText("workspace of Beach Trip")).toBeInTheDocument();
    expect(screen.queryByText("Loading the project…")).toBeNull();
  });

  it("once loaded, draws the workspace at once", async () => {
    const { LazyProjectWorkspace, loadWorkspace } = await freshModule();
    await loadWorkspace();
    render(<LazyProjectWorkspace {...props} />);
    expect(screen.getByText("workspace of Beach Trip")).toBeInTheDocument();
  });

  it("starts loading after the first screen has been drawn, without a project", async () => {
    const { LazyProjectWorkspace, loadWorkspace, usePreloadedWorkspace } = await freshModule();
    function Shell() {
      usePreloadedWorkspace();
      return <p>start page</p>;
    }
    render(<Shell />);
    expect(chunk.loads).toBe(0);
    await act(
      () =>
        new Promise<void>((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))),
        ),
    );
    await vi.waitFor(() => expect(chunk.loads).toBeGreaterThan(0));
    // A project opened now joins that load, loads nothing more and is drawn at once.
    await loadWorkspace();
    const taken = chunk.loads;
    await loadWorkspace();
    expect(chunk.loads).toBe(taken);
    render(<LazyProjectWorkspace {...props} />);
    expect(screen.getByText("workspace of Beach Trip")).toBeInTheDocument();
  });
});
