/**
 * A deep copy of a native reply with every null taken as "not given": null
 * array elements become undefined, and object keys holding null are left out.
 */
export function withoutNulls(value: unknown): unknown {
  if (value === null) return undefined;
  if (Array.isArray(value)) return value.map(withoutNulls);
  if (typeof value === "object") {
    const copy: Record<string, unknown> = {};
    for (const [key, inner] of Object.entries(value as Record<string, unknown>)) {
      if (inner !== null) copy[key] = withoutNulls(inner);
    }
    return copy;
  }
  return value;
}
