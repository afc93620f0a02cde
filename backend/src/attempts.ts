// Limits on guesses: attempts per key (an e-mail address from one client address, a client address,
// a device, a user) within a sliding window, each key with its own allowance.
//
// An attempt is taken before its guess is looked at, and given back once the guess proves right, so
// that guesses sent together are counted as they arrive: taking is synchronous (it checks and counts
// in one step, with no wait between), and a key holds at most its allowance of guesses being checked
// or failed. A key that used up its attempts is refused before anything is checked, until its oldest
// one leaves the window.
export interface AttemptLimits {
  /** Wrong guesses an e-mail address (or a user, or a known device) may have from one client within the window. */
  max: number;
  /** Wrong guesses one client address may make across all e-mail addresses within the window (at least `max`). */
  clientMax: number;
  windowSeconds: number;
}

/** One count and how many attempts it allows. */
export interface AttemptKey {
  key: string;
  max: number;
}

/** An attempt taken in each of its counts: it stays counted (a wrong guess) unless given back. */
export interface Attempt {
  /** Gives the attempt back: the guess was right, or was never checked. Once only; later calls do nothing. */
  refund(): void;
}

const PRUNE_AT = 10_000;

export class AttemptLimiter {
  /** Per key, the times of its attempts still counted, oldest first. */
  private readonly counted = new Map<string, number[]>();

  constructor(
    private readonly windowSeconds: number,
    private readonly now: () => number = Date.now,
  ) {}

  private recent(key: string): number[] {
    const since = this.now() - this.windowSeconds * 1000;
    const list = this.counted.get(key) ?? [];
    const first = list.findIndex((t) => t > since);
    const kept = first < 0 ? [] : first === 0 ? list : list.slice(first);
    if (kept.length) this.counted.set(key, kept);
    else this.counted.delete(key);
    return kept;
  }

  /**
   * Takes one attempt in every key, or none when any key has no attempt left (null: refuse the
   * guess unchecked).
   */
  take(keys: AttemptKey[]): Attempt | null {
    if (keys.some((k) => this.recent(k.key).length >= k.max)) return null;
    // Guesses spread over many addresses would otherwise keep every one of them; the stale ones go.
    if (this.counted.size >= PRUNE_AT) for (const k of [...this.counted.keys()]) this.recent(k);
    const at = this.now();
    for (const { key } of keys) this.counted.set(key, [...this.recent(key), at]);
    let open = true;
    return {
      refund: () => {
        if (!open) return;
        open = false;
        for (const { key } of keys) {
          const list = this.counted.get(key);
          const i = list ? list.lastIndexOf(at) : -1;
          if (i < 0) continue;
          list!.splice(i, 1);
          if (!list!.length) this.counted.delete(key);
        }
      },
    };
  }
}
