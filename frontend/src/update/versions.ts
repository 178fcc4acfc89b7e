// Version texts as the update server and the build write them: an optional
// "v", up to three dot-separated numbers, and an optional prerelease after
// the first "-".

export interface ParsedVersion {
  major: number;
  minor: number;
  patch: number;
  /** The text between the first and a second "-", or null without "-". */
  prerelease: string | null;
}

function leadingNumber(part: string): number {
  const digits = /^\d+/.exec(part);
  return digits ? Number(digits[0]) : 0;
}

/** The version's parts, or null when its core has more than three numbers. */
export function parseVersion(text: string): ParsedVersion | null {
  let rest = text.trim();
  if (rest.startsWith("v") || rest.startsWith("V")) rest = rest.slice(1);
  const pieces = rest.split("-");
  const core = (pieces[0] ?? "").split(".");
  if (core.length > 3) return null;
  return {
    major: leadingNumber(core[0] ?? ""),
    minor: leadingNumber(core[1] ?? ""),
    patch: leadingNumber(core[2] ?? ""),
    prerelease: pieces[1] ?? null,
  };
}

function sign(n: number): number {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

const NUMERIC = /^\d+$/;

// Digit strings of any length compare without losing precision.
function compareDigits(a: string, b: string): number {
  const x = a.replace(/^0+(?=\d)/, "");
  const y = b.replace(/^0+(?=\d)/, "");
  if (x.length !== y.length) return sign(x.length - y.length);
  return x === y ? 0 : x < y ? -1 : 1;
}

/**
 * Prerelease identifiers compared one by one: numbers as numbers, a number
 * before any text, text by its characters, and a shorter list first when all
 * its identifiers are equal ("rc.9" < "rc.10" < "rc.10.1").
 */
export function comparePrereleases(a: string, b: string): number {
  const xs = a.split(".");
  const ys = b.split(".");
  for (const [i, x] of xs.entries()) {
    const y = ys[i];
    if (y === undefined) break;
    const xNum = NUMERIC.test(x);
    const yNum = NUMERIC.test(y);
    let order: number;
    if (xNum && yNum) order = compareDigits(x, y);
    else if (xNum) order = -1;
    else if (yNum) order = 1;
    else order = x === y ? 0 : x < y ? -1 : 1;
    if (order !== 0) return order;
  }
  return sign(xs.length - ys.length);
}

/** Negative when `a` is older than `b`, 0 when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const x = parseVersion(a);
  const y = parseVersion(b);
  if (!x || !y) return sign(a.localeCompare(b));
  const core = sign(x.major - y.major) || sign(x.minor - y.minor) || sign(x.patch - y.patch);
  if (core !== 0) return core;
  if (x.prerelease === null && y.prerelease === null) return 0;
  if (x.prerelease === null) return 1;
  if (y.prerelease === null) return -1;
  return comparePrereleases(x.prerelease, y.prerelease);
}

/** Whether `candidate` is a newer version than `running`. */
export function isNewerVersion(candidate: string, running: string): boolean {
  return compareVersions(candidate, running) > 0;
}
