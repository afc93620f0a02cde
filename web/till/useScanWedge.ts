// Takes keyboard-wedge scans at the till wherever focus is on the till but not
// in a text field of its own (those read their own Enter), so a scan is never
// dropped because the search box was not focused.
import { useEffect, useRef, type RefObject } from "react";
import { createWedgeReader } from "./scanWedge";

function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file"].includes(el.type);
  return (el as HTMLElement).isContentEditable === true;
}

export function useScanWedge(root: RefObject<HTMLElement | null>, enabled: boolean, onScan: (code: string) => void): void {
  const live = useRef({ enabled, onScan });
  live.current = { enabled, onScan };
  useEffect(() => {
    const reader = createWedgeReader();
    const onKey = (e: KeyboardEvent) => {
      const focus = document.activeElement;
      const onTill = !focus || focus === document.body || !!root.current?.contains(focus);
      if (!live.current.enabled || !onTill || isTextField(focus) || e.ctrlKey || e.metaKey || e.altKey) {
        reader.reset();
        return;
      }
      const code = reader.key(e.key, performance.now());
      if (code === null) return;
      // The Enter that ends a scan must not also press the button that has focus.
      e.preventDefault();
      e.stopPropagation();
      live.current.onScan(code);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [root]);
}
