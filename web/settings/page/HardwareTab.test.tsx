import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../print/receiptRaster", () => ({ renderReceiptToPngBase64: vi.fn(async () => "RENDERED") }));
vi.mock("../../print/starLayout", () => ({ layoutStarReceiptPngBase64: vi.fn(async (png: string) => `laid:${png}`) }));

import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { resetDesktopBridgeCache } from "../../bridge/desktopBridge";
import { installBridge } from "../../bridge/testing/fakeBridge";
import { clearAlignmentCache } from "../../print/printerRules";
import { getStoredDesktopPrinter, getStoredDesktopPrinterKind, STORED_PRINTER_KEY } from "../../print/storedPrinter";
import { defaultSettingsForm } from "../settingsForm";
import { HardwareTab } from "./HardwareTab";
import type { PageMessage, SettingsFormState } from "./useSettingsForm";

// Waits are safety nets on a shared machine; each one ends as soon as the page shows the result.
configure({ asyncUtilTimeout: 10_000 });

const STAR_USB = "Star TSP (USB 0519:0003)";
const LEFTOVER = "Halvo POS Star TSP";

/** The simulated machine's answers: a Star on USB, the leftover queue until it is removed, UsbDk once installed. */
function installMachine() {
  const machine = { usbdk: false, leftover: true, printed: [] as Record<string, unknown>[] };
  const answers: Record<string, (args?: Record<string, unknown>) => unknown> = {
    cmd_get_platform: () => "windows",
    cmd_list_printers: () => [
      { name: STAR_USB, status: "Ready", kind: "usb" },
      ...(machine.leftover ? [{ name: LEFTOVER, status: "Ready", kind: "spooler" }] : []),
    ],
    cmd_usb_printing_status: () => ({ usbdk_installed: machine.usbdk, installer_available: true }),
    cmd_install_usb_printing_support: () => {
      machine.usbdk = true;
      return "USB support installed.";
    },
    cmd_remove_halvorine_star_queue: () => {
      machine.leftover = false;
      return `Removed "${LEFTOVER}".`;
    },
    cmd_native_print: (args) => {
      machine.printed.push(args?.payload as Record<string, unknown>);
      return null;
    },
    cmd_reset_native_print: () => null,
    cmd_windows_print_diagnose: () => ({ lines: ["probe: ok"] }),
  };
  installBridge(answers);
  return machine;
}

function Harness() {
  const [message, setMessage] = useState<PageMessage | null>(null);
  const [form, setForm] = useState(defaultSettingsForm);
  const state: SettingsFormState = {
    form,
    setField: (k, v) => setForm((f) => ({ ...f, [k]: v })),
    smtpPortText: "587",
    setSmtpPortText: () => {},
    typed: {},
    setTyped: () => {},
    smtpPassSet: false,
    fieldErrors: {},
    message,
    setMessage,
    saving: false,
    save: async () => {},
    testSmtp: async () => {},
  };
  return (
    <>
      <output data-testid="message">{message ? `${message.kind}: ${message.text}` : ""}</output>
      <HardwareTab state={state} active />
    </>
  );
}

const message = () => screen.getByTestId("message").textContent;
const panel = () => within(screen.getByRole("region", { name: "Thermal Receipt Printer" }));

beforeEach(() => {
  localStorage.clear();
  resetDesktopBridgeCache();
  clearAlignmentCache();
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
});
afterEach(() => {
  delete window.__HALVORINE__;
  vi.restoreAllMocks();
});

describe("Settings → Hardware receipt printer", () => {
  it(
    "lists, chooses the Star for the till, installs USB support, test prints, removes the leftover queue and builds the report",
    { timeout: 20_000 },
    async () => {
      const machine = installMachine();
      render(<Harness />);

      // Opening the tab scans: the Star is chosen and stored where the till's print reads it.
      await waitFor(() => expect(message()).toBe(`success: Selected printer: ${STAR_USB}`));
      expect(localStorage.getItem(STORED_PRINTER_KEY)).toBe(STAR_USB);
      expect([getStoredDesktopPrinter(), getStoredDesktopPrinterKind()]).toEqual([STAR_USB, "usb"]);
      const options = panel()
        .getAllByRole("option")
        .map((o) => o.textContent);
      expect(options).toEqual(["Select printer...", `${STAR_USB} (Ready)`, `${LEFTOVER} (Ready) — receipt (auto)`]);
      expect(panel().getByText("USB support not installed yet")).toBeInTheDocument();

      fireEvent.click(panel().getByRole("button", { name: "Install USB support" }));
      await waitFor(() => expect(message()).toBe("success: USB support installed. Then restart your PC once before Test Print."));
      await waitFor(() => expect(screen.getByTestId("restart-hint")).toBeInTheDocument());
      expect(panel().getByText("✓ USB support installed")).toBeInTheDocument();

      fireEvent.click(panel().getByRole("button", { name: "Test Print" }));
      await waitFor(() => expect(message()).toBe("success: Test print sent directly to USB printer."), { timeout: 10_000 });
      expect(machine.printed).toEqual([expect.objectContaining({ printer_name: STAR_USB, kind: "usb", png_b64: "laid:RENDERED" })]);
      await waitFor(() => expect(screen.queryByTestId("restart-hint")).toBeNull());

      fireEvent.click(panel().getByRole("button", { name: "Remove Halvo Star queue" }));
      await waitFor(() => expect(panel().getAllByRole("option")).toHaveLength(2));
      expect(machine.leftover).toBe(false);

      fireEvent.click(panel().getByRole("button", { name: "Copy print debug" }));
      await waitFor(() => expect(screen.getByTestId("print-debug-report").textContent).toContain("probe: ok"));
      expect(screen.getByTestId("print-debug-report").textContent).toContain(`Name: ${STAR_USB}`);
      expect(message()).toBe("success: Windows print debug copied to clipboard. Paste it in your support message (or use View below).");
    },
  );

  it(
    "a failed test print keeps the restart reminder; without a stored printer only the bottom Test Print is enabled",
    { timeout: 20_000 },
    async () => {
      const machine = installMachine();
      machine.usbdk = true;
      localStorage.setItem("halvorine-pos-usbdk-restart-hint", "1");
      window.__HALVORINE__!.invoke = vi.fn(async (cmd: string) => {
        if (cmd === "cmd_get_platform") return "windows";
        if (cmd === "cmd_list_printers") return [{ name: "Office Laser HP", status: "Ready", kind: "spooler" }];
        if (cmd === "cmd_usb_printing_status") return { usbdk_installed: true, installer_available: true };
        throw `Command ${cmd} not found`;
      });
      render(<Harness />);
      await waitFor(() => expect(message()).toMatch(/^error: No receipt thermal printer found/));
      await waitFor(() => expect(screen.getByTestId("restart-hint")).toBeInTheDocument());
      const [panelTest, bottomTest] = screen.getAllByRole("button", { name: "Test Print" });
      expect(panelTest).toBeDisabled();
      expect(bottomTest).toBeEnabled();
      await act(async () => fireEvent.click(bottomTest));
      await waitFor(() => expect(message()).toMatch(/^error: /), { timeout: 10_000 });
      expect(screen.getByTestId("restart-hint")).toBeInTheDocument();
    },
  );
});
