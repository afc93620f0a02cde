import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetDesktopBridgeCache } from "../bridge/desktopBridge";
import { installBridge } from "../bridge/testing/fakeBridge";
import { appendPrintDebugLog } from "./printDebugLog";
import { buildWindowsPrintDebugReport, formatPrintDebugEntry } from "./printDebugReport";
import { setStoredDesktopPrinter } from "./storedPrinter";

beforeEach(() => {
  localStorage.clear();
  resetDesktopBridgeCache();
});
afterEach(() => {
  delete window.__HALVORINE__;
  vi.restoreAllMocks();
});

describe("the print debug report", () => {
  it("without a stored printer: (none) twice, no alignment, the diagnosis asked for no printer", async () => {
    const invoke = installBridge({
      cmd_get_platform: () => "windows",
      cmd_usb_printing_status: () => ({ usbdk_installed: true, installer_available: true }),
      cmd_list_printers: () => {
        throw "spooler down";
      },
      cmd_windows_print_diagnose: () => ({ lines: ["probe one", "probe two"] }),
    });
    const report = await buildWindowsPrintDebugReport(new Date("2026-01-02T03:04:05Z"));
    const lines = report.split("\n");
    expect(lines).toEqual(
      expect.arrayContaining([
        "Name: (none)",
        "Kind: (none)",
        "usbdk_installed: true",
        "Printer list error: spooler down",
        "probe one",
        "probe two",
        "(empty — try Test Print first)",
        "=== End report ===",
      ]),
    );
    expect(report).not.toContain("--- Windows align target ---");
    expect(invoke).toHaveBeenCalledWith("cmd_windows_print_diagnose", { printerName: null });
  });

  it("with a stored printer: the aligned target, the listed printers and the log, newest last", async () => {
    installBridge({
      cmd_get_platform: () => "windows",
      cmd_usb_printing_status: () => ({ usbdk_installed: false, installer_available: true }),
      cmd_list_printers: () => [{ name: "Star TSP143 (STR_T-001)", status: "ready", kind: "spooler" }],
      cmd_windows_print_diagnose: () => ({ lines: [] }),
    });
    setStoredDesktopPrinter("Star TSP (USB 0519:0003)", "usb");
    appendPrintDebugLog({ stage: "tauri_print_fail", printer: "P", kind: "usb", error: "E" });
    const report = await buildWindowsPrintDebugReport();
    expect(report).toContain("• [spooler] Star TSP143 (STR_T-001) — ready");
    expect(report).toContain("Aligned name: Star TSP143 (STR_T-001)\nAligned kind: spooler");
    expect(report).toMatch(/\[[^\]]+\] tauri_print_fail printer=P kind=usb ERROR=E\n/);
  });

  it("outside the desktop app ends after the stored printer", async () => {
    const report = await buildWindowsPrintDebugReport();
    expect(report.trimEnd().endsWith("Not running in the desktop app — open this from the Windows Halvorine POS program.")).toBe(true);
  });

  it("prints each log field only when set", () => {
    expect(formatPrintDebugEntry({ at: "T", stage: "tauri_star_png_start", detail: "pngLen=5" })).toBe(
      "[T] tauri_star_png_start — pngLen=5",
    );
  });
});
