// Limits on guesses: failed attempts per key (an address, a user, an address from one client) within
// a sliding window, each key with its own allowance. A key that used up its attempts is refused
// before anything is checked, until its oldest failure leaves the window.
export interface AttemptLimits {
  /** Failed attempts an address may make from one client address within the window. */
  max: number;
  /** Failed attempts an address may make from all client addresses together (at least `max`). */
  addressMax: number;
  windowSeconds: number;
}

/** One count and how many failures it allows. */
export interface AttemptKey {
  key: string;
  max: number;
}

const PRUNE_AT = 10_000;

export class AttemptLimiter {
  private readonly failures = new Map<string, number[]>();

  constructor(
    private readonly windowSeconds: number,
    private readonly now: () => number = Date.now,
  ) {}

  private recent(key: string): number[] {
    const since = this.now() - this.windowSeconds * 1000;
    const list = (this.failures.get(key) ?? []).filter((t) => t > since);
    if (list.length) this.failures.set(key, list);
    else this.failures.delete(key);
    return list;
  }

  /** True when any of the keys has no attempt left. */
  exhausted(keys: AttemptKey[]): boolean {
    return keys.some((k) => this.recent(k.key).length >= k.max);
  }

  fail(keys: AttemptKey[]): void {
    const at = this.now();
    // Guesses spread over many addresses would otherwise keep every one of them; the stale ones go.
    if (this.failures.size >= PRUNE_AT) for (const k of [...this.failures.keys()]) this.recent(k);
    for (const { key } of keys) this.failures.set(key, [...this.recent(key), at]);
  }
}
