// A keyboard-wedge scanner types a code as a burst of keys ending in Enter. This
// reader tells such a burst from a person typing: at least four characters, at
// most 100 ms between keys, and 900 ms at least between two scans.

export const WEDGE_MIN_LENGTH = 4;
export const WEDGE_MAX_GAP_MS = 100;
export const WEDGE_SCAN_GAP_MS = 900;

export interface WedgeReader {
  /** Feeds one key at its time; answers the scanned code when the key ends a scan, else null. */
  key: (key: string, at: number) => string | null;
  reset: () => void;
}

export function createWedgeReader(): WedgeReader {
  let buffer = "";
  let last = -Infinity;
  let lastScan = -Infinity;
  return {
    key(key, at) {
      const gap = at - last;
      last = at;
      if (key === "Enter") {
        const code = gap <= WEDGE_MAX_GAP_MS ? buffer : "";
        buffer = "";
        if (code.length < WEDGE_MIN_LENGTH || at - lastScan < WEDGE_SCAN_GAP_MS) return null;
        lastScan = at;
        return code;
      }
      if (key.length !== 1) return null;
      buffer = gap <= WEDGE_MAX_GAP_MS ? buffer + key : key;
      return null;
    },
    reset() {
      buffer = "";
      last = -Infinity;
    },
  };
}
