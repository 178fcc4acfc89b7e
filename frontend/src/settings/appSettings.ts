// The application settings kept outside any project: the recent-project list.
import { z } from "zod";
import { isUtcDateTime } from "../project/schema";

export const APP_SETTINGS_FILE = "app-settings.json";
export const APP_SETTINGS_KEY = "settings";
export const MAX_RECENT_PROJECTS = 10;

export const recentProjectSchema = z.object({
  filePath: z.string().min(1),
  name: z.string().min(1),
  lastOpenedAt: z.string().refine(isMillisecondUtcTime, { message: "Expected an ISO 8601 UTC time with milliseconds" }),
});

export const appSettingsSchema = z.object({
  version: z.literal(1),
  recentProjects: z
    .array(recentProjectSchema)
    .max(MAX_RECENT_PROJECTS)
    .refine((list) => new Set(list.map((entry) => entry.filePath)).size === list.length, {
      message: "Recent projects must not repeat a file path",
    }),
});

export type RecentProject = z.output<typeof recentProjectSchema>;
export type AppSettings = z.output<typeof appSettingsSchema>;

function isMillisecondUtcTime(text: string): boolean {
  return /\.\d{3}Z$/.test(text) && isUtcDateTime(text);
}

export function emptyAppSettings(): AppSettings {
  return { version: 1, recentProjects: [] };
}

/** A stored value as settings: anything missing or invalid in any part reads as the empty settings. */
export function readAppSettings(value: unknown): AppSettings {
  if (value === undefined || value === null) return emptyAppSettings();
  const parsed = appSettingsSchema.safeParse(value);
  return parsed.success ? parsed.data : emptyAppSettings();
}

export interface RecentProjectInput {
  filePath: string;
  name: string;
  lastOpenedAt?: string;
}

/** Puts the project first, without any older entry for its path, keeping at most 10. */
export function addRecentProject(
  settings: AppSettings,
  input: RecentProjectInput,
  now: () => Date = () => new Date(),
): AppSettings {
  const entry: RecentProject = {
    filePath: input.filePath,
    name: input.name,
    lastOpenedAt: input.lastOpenedAt ?? now().toISOString(),
  };
  const others = settings.recentProjects.filter((recent) => recent.filePath !== input.filePath);
  return { ...settings, recentProjects: [entry, ...others].slice(0, MAX_RECENT_PROJECTS) };
}

/** Forgets the path; the same value when it was not listed. */
export function removeRecentProject(settings: AppSettings, filePath: string): AppSettings {
  const kept = settings.recentProjects.filter((recent) => recent.filePath !== filePath);
  if (kept.length === settings.recentProjects.length) return settings;
  return { ...settings, recentProjects: kept };
}
