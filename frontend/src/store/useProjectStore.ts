import { createContext, useContext, useRef, useSyncExternalStore } from "react";
import { sameSelection } from "./selection";
import type { ProjectStoreSource } from "./storeView";
import type { ProjectStore } from "./types";

export const ProjectStoreContext = createContext<ProjectStoreSource | null>(null);

/**
 * Reads the project store. With a selector, the component renders again only
 * when its selection changed (compared one level deep); without one, on every
 * change of the store.
 */
export function useProjectStore(): ProjectStore;
export function useProjectStore<T>(selector: (store: ProjectStore) => T): T;
export function useProjectStore<T>(selector?: (store: ProjectStore) => T): T | ProjectStore {
  const source = useContext(ProjectStoreContext);
  const last = useRef<{ value: T | ProjectStore } | null>(null);
  const select = (): T | ProjectStore => {
    if (!source) throw new Error("useProjectStore must be used within ProjectStoreProvider");
    const store = source.current();
    const next = selector ? selector(store) : store;
    // The same selection must come back as the same value, or the hook would render forever.
    if (last.current !== null && sameSelection(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(source ? source.subscribe : noSource, select);
}

function noSource(): () => void {
  return () => {};
}
