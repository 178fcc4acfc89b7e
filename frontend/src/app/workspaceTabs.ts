export type WorkspaceTabId = "timeline" | "visuals" | "audio" | "export" | "settings";

export const WORKSPACE_TABS: ReadonlyArray<{ id: WorkspaceTabId; label: string }> = [
  { id: "timeline", label: "Timeline" },
  { id: "visuals", label: "Visuals" },
  { id: "audio", label: "Audio" },
  { id: "export", label: "Export" },
  { id: "settings", label: "Settings" },
];
