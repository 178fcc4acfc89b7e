// Around a run: the save dialog's filters and the completion notification.
import { getPlatform } from "../platform";
import type { DialogFilter, Dialogs, Notifications } from "../platform/types";
import type { ExportOutputMode } from "../project/types";
import type { ExportFileExtension } from "./exportPaths";
import { at } from "../utils/at";

export const MP4_FILTER: DialogFilter = Object.freeze({ name: "MP4 Video", extensions: ["mp4"] }) as DialogFilter;
export const WAV_FILTER: DialogFilter = Object.freeze({ name: "WAV Audio", extensions: ["wav"] }) as DialogFilter;

const writesWav = (mode: ExportOutputMode) => mode === "audio_only" || mode === "audio_stems";

export function exportFileFilters(mode: ExportOutputMode): DialogFilter[] {
  const filter = writesWav(mode) ? WAV_FILTER : MP4_FILTER;
  return [{ name: filter.name, extensions: [...filter.extensions] }];
}

export function exportFileExtension(mode: ExportOutputMode): ExportFileExtension {
  return writesWav(mode) ? "wav" : "mp4";
}

export interface ExportSaveDialog {
  pickSavePath(defaultPath: string, filters: DialogFilter[]): Promise<string | null>;
}

export function createExportSaveDialog(dialogs?: Pick<Dialogs, "save">): ExportSaveDialog {
  return {
    async pickSavePath(defaultPath, filters) {
      const chosen = await (dialogs ?? getPlatform().dialogs).save({ defaultPath, filters });
      return chosen ?? null;
    },
  };
}

export interface ExportNotifier {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
  sendNotification(title: string, body: string): Promise<void>;
}

export function createExportNotifier(notifications?: Notifications): ExportNotifier {
  const current = () => notifications ?? getPlatform().notifications;
  return {
    isPermissionGranted: () => current().isPermissionGranted(),
    requestPermission: () => current().requestPermission(),
    sendNotification: (title, body) => current().sendNotification({ title, body }),
  };
}

/** Whether notifications may be sent, asking the user when they have not decided; false on any failure. */
export async function ensureNotificationPermission(notifier: ExportNotifier): Promise<boolean> {
  try {
    if (await notifier.isPermissionGranted()) return true;
    return (await notifier.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

export function exportedFilesSummary(outputPaths: readonly string[]): string {
  return outputPaths.length === 1 ? at(outputPaths, 0) : `${outputPaths.length} files written to export folder`;
}

/** "denied" tells the caller to show the toast instead. */
export async function notifyExportComplete(
  outputPaths: readonly string[],
  notifier: ExportNotifier,
): Promise<"sent" | "denied"> {
  if (!(await ensureNotificationPermission(notifier))) return "denied";
  try {
    await notifier.sendNotification("Export complete", exportedFilesSummary(outputPaths));
    return "sent";
  } catch {
    return "denied";
  }
}
