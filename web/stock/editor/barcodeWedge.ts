// Reading a keyboard-wedge scanner: a scanner types a code much faster than a
// person and ends it with Enter. Keys typed at a person's pace are not a scan.

const WEDGE_MAX_GAP_MS = 60;
const WEDGE_MIN_LENGTH = 4;

export class WedgeReader {
  private buffer = "";
  private last = 0;

  /** Feeds one key; returns the scanned code when this key ends a scan. */
  key(key: string, at: number): string | null {
    if (at - this.last > WEDGE_MAX_GAP_MS) this.buffer = "";
    this.last = at;
    if (key === "Enter") {
      const code = this.buffer;
      this.buffer = "";
      return code.length >= WEDGE_MIN_LENGTH ? code : null;
    }
    if (key.length === 1) this.buffer += key;
    return null;
  }

  reset(): void {
    this.buffer = "";
    this.last = 0;
  }
}

/** True when a key event belongs to a field the user is typing in (not ours). */
export function isTypingTarget(target: EventTarget | null, own?: Element | null): boolean {
  if (!target || !(target instanceof Element) || target === own) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (target as HTMLElement).isContentEditable === true;
}
