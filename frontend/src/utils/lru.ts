// A bounded map that lets the least recently used entries go first. The
// caches of decoded pictures, thumbnails and songs all hold things that are
// costly to make again and costly to keep, so they share this one rule.

/** Answers true for a key that must stay even though it is among the oldest. */
export type KeepKey = (key: string) => boolean;

/** How much of the capacity one value takes: 1 each unless told otherwise. */
export type Weigh<V> = (value: V) => number;

/** Told of every value that leaves, however it leaves; a value stored again under its own key stays. */
export type Dropped<V> = (value: V) => void;

export class Lru<V> {
  // A Map iterates in insertion order, so re-inserting a key makes it the newest.
  private readonly entries = new Map<string, V>();
  private held = 0;

  /** `capacity` is in the units of `weigh`: entries by default, or samples, bytes… */
  constructor(
    readonly capacity: number,
    private readonly weigh: Weigh<V> = () => 1,
    private readonly dropped?: Dropped<V>,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  /** What the entries weigh together. */
  get weight(): number {
    return this.held;
  }

  /** The value for `key`, which becomes the most recently used. */
  get(key: string): V | undefined {
    if (!this.entries.has(key)) return undefined;
    const value = this.entries.get(key) as V;
    this.entries.delete(key);
    this.entries.set(key, value);
    return value;
  }

  /** The value for `key`, leaving the order of use alone. */
  peek(key: string): V | undefined {
    return this.entries.get(key);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  /**
   * Stores `value` as the most recently used; beyond the capacity, the least
   * recently used entries that `keep` does not hold back are dropped.
   */
  set(key: string, value: V, keep?: KeepKey): void {
    const before = this.entries.get(key);
    if (this.entries.has(key)) this.remove(key, before !== value);
    this.entries.set(key, value);
    this.held += this.weigh(value);
    for (const held of [...this.entries.keys()]) {
      if (this.held <= this.capacity) break;
      if (!keep?.(held)) this.delete(held);
    }
  }

  delete(key: string): boolean {
    return this.remove(key, true);
  }

  private remove(key: string, tell: boolean): boolean {
    if (!this.entries.has(key)) return false;
    const value = this.entries.get(key) as V;
    this.held -= this.weigh(value);
    this.entries.delete(key);
    if (tell) this.dropped?.(value);
    return true;
  }

  /** Keys, least recently used first. */
  keys(): string[] {
    return [...this.entries.keys()];
  }

  /** Entries, least recently used first. */
  entryList(): [string, V][] {
    return [...this.entries];
  }

  /** Drops every entry for which `keep` answers false. */
  retain(keep: (key: string, value: V) => boolean): void {
    for (const [key, value] of [...this.entries]) if (!keep(key, value)) this.delete(key);
  }

  clear(): void {
    const values = [...this.entries.values()];
    this.entries.clear();
    this.held = 0;
    if (this.dropped) values.forEach(this.dropped);
  }
}
