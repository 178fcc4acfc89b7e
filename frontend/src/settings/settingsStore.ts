import { getPlatform } from "../platform";
import type { KeyValueStore, Stores } from "../platform/types";
import {
  APP_SETTINGS_FILE,
  APP_SETTINGS_KEY,
  addRecentProject,
  appSettingsSchema,
  emptyAppSettings,
  readAppSettings,
  removeRecentProject,
  type AppSettings,
  type RecentProjectInput,
} from "./appSettings";

export interface AppSettingsStore {
  loadSettings(): Promise<AppSettings>;
  /** Fails with the schema error, writing nothing, when the settings are invalid. */
  saveSettings(settings: AppSettings): Promise<void>;
}

/** The settings in "app-settings.json" of the platform's key-value store, saved on every change. */
export function createAppSettingsStore(stores: Stores = getPlatform().stores): AppSettingsStore {
  let opened: Promise<KeyValueStore> | null = null;
  // Opened once; a failed open is tried again at the next use.
  const open = () => {
    opened ??= stores
      .load(APP_SETTINGS_FILE, { defaults: { [APP_SETTINGS_KEY]: emptyAppSettings() }, autoSave: true })
      .catch((error: unknown) => {
        opened = null;
        throw error;
      });
    return opened;
  };
  return {
    async loadSettings() {
      const store = await open();
      return readAppSettings(await store.get(APP_SETTINGS_KEY));
    },
    async saveSettings(settings) {
      const valid = appSettingsSchema.parse(settings);
      const store = await open();
      await store.set(APP_SETTINGS_KEY, valid);
      await store.save();
    },
  };
}

/** Settings held in memory with the same checks, for a project store given no file-backed one. */
export function createMemorySettingsStore(initial: AppSettings = emptyAppSettings()): AppSettingsStore {
  let current = readAppSettings(initial);
  return {
    async loadSettings() {
      return current;
    },
    async saveSettings(settings) {
      current = appSettingsSchema.parse(settings);
    },
  };
}

// Each recording reads, changes and writes the whole value. Updates of one
// store are chained so that two that overlap both land.
const pending = new WeakMap<AppSettingsStore, Promise<unknown>>();

/** Applies `change` to the stored settings after every earlier update of the same store. */
export function updateAppSettings(
  store: AppSettingsStore,
  change: (settings: AppSettings) => AppSettings,
): Promise<AppSettings> {
  const previous = pending.get(store) ?? Promise.resolve();
  const run = previous
    .catch(() => undefined)
    .then(async () => {
      const next = change(await store.loadSettings());
      await store.saveSettings(next);
      return next;
    });
  pending.set(store, run);
  return run;
}

export function recordRecentProject(
  store: AppSettingsStore,
  project: RecentProjectInput,
  now?: () => Date,
): Promise<AppSettings> {
  return updateAppSettings(store, (settings) => addRecentProject(settings, project, now));
}

export function forgetRecentProject(store: AppSettingsStore, filePath: string): Promise<AppSettings> {
  return updateAppSettings(store, (settings) => removeRecentProject(settings, filePath));
}
