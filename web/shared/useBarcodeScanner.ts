// The page hook of the keyboard-wedge reader: one capture-phase key listener on
// the window while enabled, delivering each scanned code once to `onScan`.
import { useEffect, useRef } from "react";
import { createBarcodeWedge, type BarcodeScannerOptions } from "./barcodeWedge";

export function useBarcodeScanner(options: BarcodeScannerOptions): void {
  const latest = useRef(options);
  latest.current = options;
  const enabled = options.enabled !== false;
  useEffect(() => {
    if (!enabled) return;
    // The reader reads the options as they are at each key, so a new handler never restarts a burst.
    const wedge = createBarcodeWedge({ ...latest.current, onScan: (code) => latest.current.onScan(code) });
    const onKey = (e: KeyboardEvent) => {
      wedge.setOptions({ ...latest.current, onScan: (code) => latest.current.onScan(code) });
      wedge.keydown(e);
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      wedge.dispose();
    };
  }, [enabled]);
}
