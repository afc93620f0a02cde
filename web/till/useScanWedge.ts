// Takes keyboard-wedge scans at the till wherever focus is on the till, its own
// fields included: the page-wide reader keeps the scanner's characters out of
// the field and hands the code over once.
import { useRef, type RefObject } from "react";
import { useAppLock } from "../locks/appLockContext";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";

export function useScanWedge(root: RefObject<HTMLElement | null>, enabled: boolean, onScan: (code: string) => void): void {
  const live = useRef(onScan);
  live.current = onScan;
  // Nothing is read while a lock screen stands in front of the till.
  const appLock = useAppLock();
  const screenLock = useScreenLock();
  useBarcodeScanner({
    enabled: enabled && !appLock.inputBlocked && !screenLock.locked,
    onScan: (code) => {
      const focus = document.activeElement;
      const onTill = !focus || focus === document.body || !!root.current?.contains(focus);
      if (onTill) live.current(code);
    },
  });
}
