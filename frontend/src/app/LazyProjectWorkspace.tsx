import { lazy, Suspense, useEffect, type ComponentProps } from "react";
import type { ProjectWorkspace } from "./ProjectWorkspace";

type WorkspaceProps = ComponentProps<typeof ProjectWorkspace>;

// The workspace (timeline, preview, media tabs, export, settings) is most of
// the interface's code but never shows on the first screen: it loads as its
// own chunk after the first paint, so the start page comes up without it.
let loaded: typeof ProjectWorkspace | null = null;
let loading: Promise<{ default: typeof ProjectWorkspace }> | null = null;

/** Loads the workspace's code (once); resolves when it can be drawn at once. */
export function loadWorkspace() {
  loading ??= import("./ProjectWorkspace").then((module) => {
    loaded = module.ProjectWorkspace;
    return { default: module.ProjectWorkspace };
  });
  return loading;
}

const SuspendedWorkspace = lazy(loadWorkspace);

/** Starts loading the workspace once the first screen has been drawn. */
export function usePreloadedWorkspace() {
  useEffect(() => {
    let cancelled = false;
    const load = () => {
      if (!cancelled) void loadWorkspace();
    };
    const afterFrame = (then: () => void) =>
      typeof requestAnimationFrame === "function" ? requestAnimationFrame(then) : setTimeout(then, 0);
    afterFrame(() => afterFrame(() => setTimeout(load, 0)));
    return () => {
      cancelled = true;
    };
  }, []);
}

/** The project workspace; drawn at once when its code is in, after a short wait otherwise. */
export function LazyProjectWorkspace(props: WorkspaceProps) {
  const Loaded = loaded;
  if (Loaded) return <Loaded {...props} />;
  return (
    <Suspense fallback={<p className="text-sm text-muted">Loading the project…</p>}>
      <SuspendedWorkspace {...props} />
    </Suspense>
  );
}
