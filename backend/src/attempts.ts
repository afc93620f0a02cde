// Limits on guesses: failed attempts per key (an address, a user) within a sliding window. A key
// that used up its attempts is refused before anything is checked, until its oldest failure leaves
// the window.
export interface AttemptLimits {
  /** Failed attempts a key may make within the window. */
  max: number;
  windowSeconds: number;
}

const PRUNE_AT = 10_000;

export class AttemptLimiter {
  private readonly failures = new Map<string, number[]>();

  constructor(
    private readonly limits: AttemptLimits,
    private readonly now: () => number = Date.now,
  ) {}

  private recent(key: string): number[] {
    const since = this.now() - this.limits.windowSeconds * 1000;
    const list = (this.failures.get(key) ?? []).filter((t) => t > since);
    if (list.length) this.failures.set(key, list);
    else this.failures.delete(key);
    return list;
  }

  /** True when any of the keys has no attempt left. */
  exhausted(keys: string[]): boolean {
    return keys.some((k) => this.recent(k).length >= this.limits.max);
  }

  fail(keys: string[]): void {
    const at = this.now();
    // Guesses spread over many addresses would otherwise keep every one of them; the stale ones go.
    if (this.failures.size >= PRUNE_AT) for (const k of [...this.failures.keys()]) this.recent(k);
    for (const k of keys) this.failures.set(k, [...this.recent(k), at]);
  }
}
