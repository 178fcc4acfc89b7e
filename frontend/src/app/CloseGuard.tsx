import { useEffect, useRef } from "react";
import { getPlatform } from "../platform";
import { pick, useProjectStore } from "../store";

let registered = false;

/**
 * Hands the window's close request to the project store: a close the store
 * itself allowed goes through, unsaved work or a running export stops it and
 * asks the store's guarded quit instead.
 */
export function CloseGuard() {
  const store = useProjectStore(pick("consumeAppCloseAllowance", "shouldBlockAppClose", "requestCloseApp"));
  const latest = useRef(store);
  latest.current = store;

  useEffect(() => {
    if (registered) return;
    registered = true;
    Promise.resolve()
      .then(() =>
        getPlatform().window.onCloseRequested((event) => {
          const s = latest.current;
          if (s.consumeAppCloseAllowance()) return;
          if (s.shouldBlockAppClose()) {
            event.preventDefault();
            s.requestCloseApp();
          }
        }),
      )
      .catch(() => {
        // Without the hook the window simply closes unguarded.
        registered = false;
      });
  }, []);
  return null;
}
