/** The tags typed in a tag field: split at commas, trimmed, empty parts dropped. */
export function splitTagInput(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

/** The tag list without any copy of `tag`. */
export function withoutTag(tags: readonly string[], tag: string): string[] {
  return tags.filter((t) => t !== tag);
}
