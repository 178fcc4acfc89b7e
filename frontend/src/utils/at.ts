/**
 * The item at `index` of a list the caller knows to hold it. An index outside
 * the list is a fault in the caller, so it throws instead of letting
 * `undefined` travel on.
 */
export function at<T>(items: ReadonlyArray<T>, index: number): T {
  if (!Number.isInteger(index) || index < 0 || index >= items.length) {
    throw new RangeError(`No item at index ${index} of a list of ${items.length}`);
  }
  return items[index] as T;
}

/** The last item of a list the caller knows not to be empty. */
export function last<T>(items: ReadonlyArray<T>): T {
  return at(items, items.length - 1);
}
