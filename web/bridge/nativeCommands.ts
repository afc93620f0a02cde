/**
 * The eight native commands as one declared list: each name with its arguments and its answer. The
 * shell's dispatcher holds the same list (`kCommands` in src/main/dispatcher.h), each with the code its
 * failures carry when the step that failed gave none.
 */

export type PrinterKind = "spooler" | "usb" | "serial";

export interface PrinterListEntry {
  name: string;
  status: string;
  kind?: PrinterKind | string;
}

export interface UsbPrintingStatus {
  usbdk_installed: boolean;
  installer_available: boolean;
}

/** What `cmd_native_print` takes: raw bytes or a receipt image, as base64, for one printer. */
export interface NativePrintPayload {
  printer_name: string;
  data: number[];
  data_b64?: string;
  png_b64?: string;
  kind?: string;
}

export interface NativeCommands {
  cmd_native_print: { args: { payload: NativePrintPayload }; answer: null };
  cmd_get_platform: { args: undefined; answer: string };
  cmd_list_printers: { args: undefined; answer: PrinterListEntry[] };
  cmd_reset_native_print: { args: undefined; answer: null };
  cmd_usb_printing_status: { args: undefined; answer: UsbPrintingStatus };
  cmd_windows_print_diagnose: { args: { printerName: string | null }; answer: { lines?: unknown } };
  cmd_remove_halvorine_star_queue: { args: undefined; answer: string };
  cmd_install_usb_printing_support: { args: undefined; answer: string };
}

export type NativeCommand = keyof NativeCommands;

/** The code of each command's failures, as the dispatcher gives it. */
export const NATIVE_COMMANDS: { readonly [K in NativeCommand]: NativeFailureCode | null } = {
  cmd_native_print: "print_failed",
  cmd_get_platform: null,
  cmd_list_printers: "list_failed",
  cmd_reset_native_print: null,
  cmd_usb_printing_status: null,
  cmd_windows_print_diagnose: "diagnose_failed",
  cmd_remove_halvorine_star_queue: "remove_failed",
  cmd_install_usb_printing_support: "install_failed",
};

/**
 * The codes a native failure carries. `usb_direct_failed` and `virtual_printer` mark messages written for
 * the user as they stand; the others say which step failed.
 */
export type NativeFailureCode =
  | "invalid_args"
  | "worker_failed"
  | "print_failed"
  | "list_failed"
  | "diagnose_failed"
  | "install_failed"
  | "remove_failed"
  | "virtual_printer"
  | "usb_direct_failed";

/**
 * Every code a bridge call can fail with: the native ones, the page bridge's own refusals (too large,
 * nested too deep, not JSON), the client's (not in the desktop shell, no bridge, timed out) and `refused`
 * for a refusal the shell gave no code (unknown command, access rules, key).
 */
export type BridgeFailureCode =
  NativeFailureCode | "too_large" | "too_deep" | "not_json" | "not_desktop" | "bridge_missing" | "timed_out" | "refused";

/** A failed bridge call: the shell's message, unchanged, and its code. */
export class BridgeError extends Error {
  readonly code: BridgeFailureCode;

  constructor(message: string, code: BridgeFailureCode) {
    super(message);
    this.name = "BridgeError";
    this.code = code;
  }
}

/** Any rejection of a bridge call as a `BridgeError`; one without a code counts as `refused`. */
export function bridgeFailure(err: unknown): BridgeError {
  if (err instanceof BridgeError) return err;
  if (typeof err === "string") return new BridgeError(err, "refused");
  const code = err && typeof err === "object" && "code" in err && typeof err.code === "string" ? err.code : "refused";
  const message =
    err instanceof Error ? err.message : err && typeof err === "object" && "message" in err ? String(err.message) : String(err);
  return new BridgeError(message, code as BridgeFailureCode);
}

/** The code of a failure, when it came from the bridge. */
export function failureCode(err: unknown): BridgeFailureCode | null {
  return err instanceof BridgeError ? err.code : null;
}
