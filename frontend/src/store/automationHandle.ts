import { useEffect } from "react";
import type { ProjectStore } from "./types";

interface AutomationWindow {
  __tessavoltaTest?: { projectStore?: ProjectStore };
}

/**
 * In a process started for automation (the bridge then installs
 * `__tessavoltaTest`), the end-to-end driver may call the store directly.
 * Nothing is exposed otherwise.
 */
export function useAutomationHandle(store: ProjectStore): void {
  useEffect(() => {
    const hook = (window as unknown as AutomationWindow).__tessavoltaTest;
    if (hook) hook.projectStore = store;
  }, [store]);
}
