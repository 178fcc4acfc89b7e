import type { Platform } from "./types";

export type * from "./types";

let current: Platform | null = null;

/** The platform in use: the native bridge unless a test installed another. */
export function getPlatform(): Platform {
  if (!current) {
    throw new Error("The native platform is not available.");
  }
  return current;
}

/** Installs the platform implementation (the bridge at start-up, a fake in tests). */
export function setPlatform(platform: Platform | null): void {
  current = platform;
}
