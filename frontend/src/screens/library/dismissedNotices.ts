// The notice list the user dismissed, remembered per project for the app's
// run. The media tabs are mounted anew when the user switches tabs or opens
// the project again; a list once dismissed must stay hidden until it changes,
// not come back with every mount.
import { useCallback, useState } from "react";
import { Lru } from "../../utils/lru";

const PROJECTS_REMEMBERED = 32;
const dismissedByProject = new Lru<string>(PROJECTS_REMEMBERED);

/** The identity of the dismissed notice list of `projectId`, and the way to dismiss one. */
export function useDismissedNotices(projectId: string): [string | null, (key: string) => void] {
  const [, rerender] = useState(0);
  const dismiss = useCallback(
    (key: string) => {
      dismissedByProject.set(projectId, key);
      rerender((n) => n + 1);
    },
    [projectId],
  );
  return [dismissedByProject.peek(projectId) ?? null, dismiss];
}
