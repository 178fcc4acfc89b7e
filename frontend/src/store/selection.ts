// How a component's selection of the store is compared: one level deep, so a
// selector may build a small record of the fields it reads and still render
// only when one of them changed.
import type { ProjectStore } from "./types";

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

export function sameSelection(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (!isPlainRecord(a) || !isPlainRecord(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && Object.is(a[key], b[key]));
}

/** A selector of the named fields of the store. */
export function pick<K extends keyof ProjectStore>(...keys: K[]): (store: ProjectStore) => Pick<ProjectStore, K> {
  return (store) => {
    const out = {} as Pick<ProjectStore, K>;
    for (const key of keys) out[key] = store[key];
    return out;
  };
}
