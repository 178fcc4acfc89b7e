// The version the user put off with "Later". It lasts for this run of the
// program: a page reload inside the same run keeps it (session storage lives
// as long as the web view's session), a new start of the program forgets it.

const KEY = "tessavolta.update.putOffVersion";

let inMemory: string | null = null;

function session(): Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function putOffVersion(): string | null {
  try {
    return session()?.getItem(KEY) ?? inMemory;
  } catch {
    return inMemory;
  }
}

export function rememberPutOffVersion(version: string | null): void {
  inMemory = version;
  try {
    const storage = session();
    if (version === null) storage?.removeItem(KEY);
    else storage?.setItem(KEY, version);
  } catch {
    // The in-memory copy still covers this page.
  }
}
