// Path and file-name helpers shared by the project, import and export code.
//
// Paths use "/" as their separator: on Linux and macOS "\" is an ordinary
// character of a file name, so it never splits or joins paths here.

const SEPARATOR = "/";

/** `folder` + "/" + `name`, dropping one trailing separator of the folder. */
export function joinPath(folder: string, name: string): string {
  const base = folder.endsWith(SEPARATOR) ? folder.slice(0, -1) : folder;
  return `${base}${SEPARATOR}${name}`;
}

/** The last component of a path; the whole path when that is empty. */
export function fileNameOf(path: string): string {
  const last = path.slice(path.lastIndexOf(SEPARATOR) + 1);
  return last === "" ? path : last;
}

const fileNameCollator = new Intl.Collator(undefined, { sensitivity: "base", numeric: false });

/** Locale order ignoring case and accents; callers sort stably. */
export function compareFileNames(a: string, b: string): number {
  return fileNameCollator.compare(a, b);
}

/**
 * Lexical normal form of a "/" path: empty and "." components dropped, ".."
 * removing the component before it (never above the root of an absolute
 * path), no trailing separator.
 */
export function normalizePath(path: string): string {
  const absolute = path.startsWith(SEPARATOR);
  const parts: string[] = [];
  for (const part of path.split(SEPARATOR)) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") {
        parts.pop();
      } else if (!absolute) {
        parts.push(part);
      }
      continue;
    }
    parts.push(part);
  }
  const body = parts.join(SEPARATOR);
  if (absolute) return SEPARATOR + body;
  return body === "" ? "." : body;
}
