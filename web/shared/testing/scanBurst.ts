// A keyboard-wedge scanner in tests: the code's keys 8 ms apart on the (faked) clock, then Enter.
import { vi } from "vitest";

export function scanBurst(code: string, target: EventTarget = document.body): void {
  for (const key of [...code, "Enter"]) {
    vi.setSystemTime(Date.now() + 8);
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }
}
