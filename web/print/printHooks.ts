/**
 * What printing needs from other areas of the application: the app busy tracker (which holds off
 * the locks while a print runs) and this install's id. The application wires them once at start;
 * until then printing runs without them.
 */
export interface PrintHooks {
  beginAppBusy(ms: number): void;
  endAppBusy(): void;
  installId(): string | null;
}

const noHooks: PrintHooks = {
  beginAppBusy: () => {},
  endAppBusy: () => {},
  installId: () => null,
};

let hooks: PrintHooks = noHooks;

export function configurePrintHooks(next: Partial<PrintHooks>): void {
  hooks = { ...noHooks, ...next };
}

export function printHooks(): PrintHooks {
  return hooks;
}

/** Runs `work` with the app marked busy for at most `ms`; the mark is lowered whatever happens. */
export async function whileAppBusy<T>(ms: number, work: () => Promise<T>): Promise<T> {
  try {
    hooks.beginAppBusy(ms);
  } catch {
    // The tracker is advisory.
  }
  try {
    return await work();
  } finally {
    try {
      hooks.endAppBusy();
    } catch {
      // Advisory as above.
    }
  }
}
