/** Short entries of what each desktop print tried, kept on this computer for support. */

export interface PrintDebugEntry {
  stage: string;
  printer?: string;
  kind?: string;
  error?: string;
  detail?: string;
  at: string;
}

export const PRINT_DEBUG_LOG_KEY = "halvorine-pos-print-debug-log";
const MAX_ENTRIES = 40;

export function readPrintDebugLog(): PrintDebugEntry[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(PRINT_DEBUG_LOG_KEY) ?? "[]");
    return Array.isArray(parsed) ? (parsed as PrintDebugEntry[]) : [];
  } catch {
    return [];
  }
}

/** Never fails a print: every storage error is ignored. */
export function appendPrintDebugLog(entry: Omit<PrintDebugEntry, "at">): void {
  try {
    const list = readPrintDebugLog();
    const clean: PrintDebugEntry = { at: new Date().toISOString(), stage: entry.stage };
    for (const k of ["printer", "kind", "error", "detail"] as const) {
      const v = entry[k];
      if (v !== undefined && v !== null && v !== "") clean[k] = v;
    }
    list.push(clean);
    while (list.length > MAX_ENTRIES) list.shift();
    localStorage.setItem(PRINT_DEBUG_LOG_KEY, JSON.stringify(list));
  } catch {
    // Storage full or unavailable: the log is best effort.
  }
}

export function clearPrintDebugLog(): void {
  try {
    localStorage.removeItem(PRINT_DEBUG_LOG_KEY);
  } catch {
    // Nothing to clear.
  }
}
