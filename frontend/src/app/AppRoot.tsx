import { useState } from "react";
import { EventLogProvider, ToastProvider } from "../notices";
import { createAppSettingsStore } from "../settings";
import { ProjectStoreProvider } from "../store";
import { UpdateManager } from "../update";
import { AppShell } from "./AppShell";
import { CloseGuard } from "./CloseGuard";

export const APP_TITLE = "Tessavolta";

/** The whole interface: notices, the project store, the update flow, the close guard and the shell. */
export function AppRoot() {
  const [settingsStore] = useState(() => createAppSettingsStore());
  return (
    <EventLogProvider>
      <ToastProvider>
        <ProjectStoreProvider settingsStore={settingsStore}>
          <UpdateManager />
          <CloseGuard />
          <AppShell title={APP_TITLE} />
        </ProjectStoreProvider>
      </ToastProvider>
    </EventLogProvider>
  );
}
