// One question to the update server, answered as a plain result the update
// manager can act on without knowing the platform's errors.

import type { AvailableUpdate, Platform } from "../platform";
import { isNewerVersion } from "./versions";

export type UpdateCheckSource = "launch" | "menu";

export interface UpdateOffer {
  version: string;
  notes: string;
  date: string | null;
}

export type UpdateCheckResult =
  | { status: "unavailable" }
  | { status: "upToDate"; currentVersion: string }
  | ({ status: "available"; handle: AvailableUpdate } & UpdateOffer)
  | { status: "error"; message: string };

export const CHECK_FAILED_MESSAGE = "Could not reach the update server. Check your internet connection and try again.";
export const INSTALL_FAILED_MESSAGE = "The update could not be installed. Try again from Check for Updates.";

/** The message of an error object, when it has one worth showing; else `fallback`. */
export function failureMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  return fallback;
}

/** Releases a pending update's native resources; a failed release changes nothing for the user. */
export async function releaseUpdate(handle: AvailableUpdate): Promise<void> {
  try {
    await handle.close();
  } catch {
    // The host drops it with the process anyway.
  }
}

/** Asks for a newer version than the running one. `platform` is null without the native bridge. */
export async function checkForUpdate(platform: Platform | null): Promise<UpdateCheckResult> {
  if (!platform) return { status: "unavailable" };
  try {
    const currentVersion = await platform.app.getVersion();
    const update = await platform.updater.check();
    if (!update) return { status: "upToDate", currentVersion };
    if (!isNewerVersion(update.version, currentVersion)) {
      await releaseUpdate(update);
      return { status: "upToDate", currentVersion };
    }
    return {
      status: "available",
      version: update.version,
      notes: (update.body ?? "").trim(),
      date: update.date ?? null,
      handle: update,
    };
  } catch (error) {
    return { status: "error", message: failureMessage(error, CHECK_FAILED_MESSAGE) };
  }
}
