// The host's refusal to read a path, in the words every notice uses: the
// way to make such a file readable is to pick it.

/** Why the app may not read a file, in the words the host's refusal uses. */
export const OUTSIDE_READABLE_FOLDERS_TEXT = "outside the folders the app may read: choose it with Add files";

/** Whether a file-system call failed because the host refused the path (not because the file is bad). */
export function isHostRefusal(error: unknown): boolean {
  return error instanceof Error && error.message.startsWith("Not allowed to ");
}
