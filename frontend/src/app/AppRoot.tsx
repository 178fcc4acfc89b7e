import { useState } from "react";
import { EventLogProvider, ToastProvider } from "../notices";
import { createAppSettingsStore } from "../settings";
import { ProjectStoreProvider } from "../store";
import { AppShell } from "./AppShell";
import { CloseGuard } from "./CloseGuard";

export const APP_TITLE = "Tessavolta";

/** The whole interface: notices, the project store, the close guard and the shell. */
export function AppRoot() {
  const [settingsStore] = useState(() => createAppSettingsStore());
  return (
    <EventLogProvider>
      <ToastProvider>
        <ProjectStoreProvider settingsStore={settingsStore}>
          <CloseGuard />
          <AppShell title={APP_TITLE} />
        </ProjectStoreProvider>
      </ToastProvider>
    </EventLogProvider>
  );
}
