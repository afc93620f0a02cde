/** The two print calls of the desktop bridge: raw ESC/POS bytes and a Star receipt image. */
import { callNative, tauriResetNativePrintSession, withBridgeTimeout } from "../bridge/desktopBridge";
import type { NativePrintPayload } from "../bridge/nativeCommands";
import { errorText } from "../bridge/bridgeTypes";
import { isWindows } from "../bridge/edition";
import { appendPrintDebugLog } from "./printDebugLog";
import { isStarUsbPrinterName } from "./printerRules";
import { layoutStarReceiptPngBase64 } from "./starLayout";

const NATIVE_PRINT_TIMEOUT_MS = 55_000;
const NATIVE_PRINT_TIMEOUT_MESSAGE = "Native print timed out. Check the printer is on and connected, then try again.";

function bytesToBase64(bytes: ArrayLike<number>): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...Array.from({ length: Math.min(chunk, bytes.length - i) }, (_v, j) => bytes[i + j] & 0xff));
  }
  return binary === "" ? "" : btoa(binary);
}

async function nativePrint(payload: NativePrintPayload): Promise<unknown> {
  return withBridgeTimeout(callNative("cmd_native_print", { payload }), NATIVE_PRINT_TIMEOUT_MS, NATIVE_PRINT_TIMEOUT_MESSAGE);
}

export async function tauriPrintEscPos(printerName: string, bytes: ArrayLike<number>, kind?: string | null): Promise<void> {
  try {
    let data: string;
    try {
      data = bytesToBase64(bytes);
    } catch {
      throw new Error("Failed to encode print data");
    }
    const payload: NativePrintPayload = { printer_name: printerName, data: [], data_b64: data };
    if (kind) payload.kind = kind;
    await nativePrint(payload);
  } catch (err) {
    await tauriResetNativePrintSession();
    throw err;
  }
}

export async function desktopPrintStarPng(printerName: string, pngBase64: string, kind?: string | null): Promise<void> {
  const sentKind = isWindows() && !isStarUsbPrinterName(printerName) ? "spooler" : kind || "usb";
  try {
    const laidOut = await layoutStarReceiptPngBase64(pngBase64);
    appendPrintDebugLog({
      stage: "tauri_star_png_start",
      printer: printerName,
      kind: sentKind,
      detail: `pngLen=${laidOut.length}`,
    });
    await nativePrint({ printer_name: printerName, data: [], png_b64: laidOut, kind: sentKind });
    appendPrintDebugLog({ stage: "tauri_star_png_ok", printer: printerName, kind: sentKind });
  } catch (err) {
    appendPrintDebugLog({
      stage: "tauri_star_png_fail",
      printer: printerName,
      kind: sentKind,
      error: errorText(err),
    });
    await tauriResetNativePrintSession();
    throw err;
  }
}
