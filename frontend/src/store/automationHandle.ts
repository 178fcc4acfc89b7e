import { useEffect } from "react";
import type { ProjectStoreSource } from "./storeView";
import type { ProjectStore } from "./types";

interface AutomationWindow {
  __tessavoltaTest?: { projectStore?: ProjectStore };
}

/**
 * In a process started for automation (the bridge then installs
 * `__tessavoltaTest`), the end-to-end driver may call the store directly:
 * `projectStore` is always the newest store value. Nothing is exposed
 * otherwise.
 */
export function useAutomationHandle(source: ProjectStoreSource): void {
  useEffect(() => {
    const hook = (window as unknown as AutomationWindow).__tessavoltaTest;
    if (!hook) return;
    const publish = () => {
      hook.projectStore = source.current();
    };
    publish();
    return source.subscribe(publish);
  }, [source]);
}
