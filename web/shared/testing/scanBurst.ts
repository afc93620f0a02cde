// A keyboard-wedge scanner in tests: the code's keys 8 ms apart on the (faked) clock, then Enter, inside
// act() so that what a key sets on the page is applied before the test reads it.
import { act } from "@testing-library/react";
import { vi } from "vitest";

export function scanBurst(code: string, target: EventTarget = document.body): void {
  act(() => {
    for (const key of [...code, "Enter"]) {
      vi.setSystemTime(Date.now() + 8);
      target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    }
  });
}
