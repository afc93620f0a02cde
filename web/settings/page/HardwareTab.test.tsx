import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../print/receiptRaster", () => ({ renderReceiptToPngBase64: vi.fn(async () => "RENDERED") }));
vi.mock("../../print/starLayout", () => ({ layoutStarReceiptPngBase64: vi.fn(async (png: string) => `laid:${png}`) }));
// The test label is drawn on a canvas, which this page environment lacks: one inked row stands in.
vi.mock("../../print/labelRender", () => ({
  renderLabelBitmap: vi.fn((_c: unknown, widthMm: number, heightMm: number, dpi: number) => {
    const width = Math.round((widthMm / 25.4) * dpi);
    const height = Math.round((heightMm / 25.4) * dpi);
    const bitmap = new Uint8Array(Math.ceil(width / 8) * height);
    bitmap.fill(0xff, 0, Math.ceil(width / 8));
    return { bitmap, width, height };
  }),
}));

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
const DETONG = "DeTong DP30P (USB 5A16)";
const LEFTOVER = "Halvo POS Star TSP";

/** The simulated machine's answers: a Star on USB, the leftover queue until it is removed, UsbDk once installed. */
function installMachine() {
  const machine = { usbdk: false, leftover: true, detong: false, printed: [] as Record<string, unknown>[] };
  const answers: Record<string, (args?: Record<string, unknown>) => unknown> = {
    cmd_get_platform: () => "windows",
    cmd_list_printers: () => [
      { name: STAR_USB, status: "Ready", kind: "usb" },
      ...(machine.leftover ? [{ name: LEFTOVER, status: "Ready", kind: "spooler" }] : []),
      ...(machine.detong ? [{ name: DETONG, status: "Ready", kind: "usb" }] : []),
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
      // The instruction names the button that is there.
      expect(panel().getByText(/power it on and click "Re-scan"/)).toBeInTheDocument();
      expect(panel().queryByText(/Scan for Printers/)).toBeNull();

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
      const panelTest = panel().getByRole("button", { name: "Test Print" });
      const bottomTest = screen.getAllByRole("button", { name: "Test Print" }).at(-1)!;
      expect(panelTest).toBeDisabled();
      expect(bottomTest).toBeEnabled();
      await act(async () => fireEvent.click(bottomTest));
      await waitFor(() => expect(message()).toMatch(/^error: /), { timeout: 10_000 });
      expect(screen.getByTestId("restart-hint")).toBeInTheDocument();
    },
  );
});

const labelPanel = () => within(screen.getByRole("region", { name: "Label Printer" }));
const sentBytes = (payload: Record<string, unknown>) => Array.from(atob(String(payload.data_b64)), (c) => c.charCodeAt(0));

describe("Settings → Hardware label printer", () => {
  it("pairs the DeTong from the native list, prints a framed test label to it and feeds to the gap", { timeout: 20_000 }, async () => {
    const machine = installMachine();
    machine.usbdk = true;
    machine.detong = true;
    render(<Harness />);
    // The re-scan keeps the Star for receipts; the DeTong is paired as the label printer.
    await waitFor(() => expect(message()).toBe(`success: Selected printer: ${STAR_USB}`));

    fireEvent.click(labelPanel().getByRole("button", { name: "Connect USB" }));
    await waitFor(() => expect(labelPanel().getByTestId("label-message").textContent).toBe("Connected via USB: DeTong DP30P"));
    expect(labelPanel().getByTestId("label-status").textContent).toBe("Connected");
    expect(JSON.parse(localStorage.getItem("halvorine-pos-paired-label-usb-printer")!)).toEqual({
      vendorId: 0x0483,
      productId: 0x5a16,
      productName: "DeTong DP30P",
      serialNumber: "",
      tauriPrinterName: DETONG,
    });
    expect(labelPanel().getByText(`Label USB: ${DETONG}`)).toBeInTheDocument();

    fireEvent.click(labelPanel().getByTestId("label-test-print"));
    await waitFor(() => expect(labelPanel().getByTestId("label-message").textContent).toBe("Test label sent successfully"));
    const label = machine.printed.at(-1)!;
    expect(label).toMatchObject({ printer_name: DETONG, kind: "usb" });
    // One packet stream: 62-byte packets of the DP30P job, 74-byte rows for the 50 mm label.
    expect(sentBytes(label).slice(0, 8)).toEqual([0x1e, 0x3e, 0x1f, 0x20, 0x02, 0x00, 0x01, 0x88]);
    expect(sentBytes(label)).toContain(0x4a);
    expect(JSON.parse(localStorage.getItem("halvorine-pos-label-printer-profile")!)).toMatchObject({ id: "dp30p-50x80", dpi: 300 });

    fireEvent.click(labelPanel().getByRole("button", { name: "Feed to gap" }));
    await waitFor(() => expect(labelPanel().getByTestId("label-message").textContent).toBe("Calibration command sent"));
    expect(sentBytes(machine.printed.at(-1)!)).toEqual([0x1e, 0x01, 0x0c]);

    fireEvent.click(labelPanel().getByRole("button", { name: "Disconnect" }));
    expect(localStorage.getItem("halvorine-pos-paired-label-usb-printer")).toBeNull();
    expect(labelPanel().getByTestId("label-status").textContent).toBe("Disconnected");
    expect(getStoredDesktopPrinter()).toBe(STAR_USB);
  });

  it.each([
    ["USB support missing", { usbdk: false, detong: true }, /^USB printing support is not installed\./],
    ["no DeTong plugged in", { usbdk: true, detong: false }, /^No DeTong DP30P found via USB\./],
  ])("connecting with %s says what to do", { timeout: 20_000 }, async (_, state, expected) => {
    Object.assign(installMachine(), state);
    render(<Harness />);
    fireEvent.click(labelPanel().getByRole("button", { name: "Connect USB" }));
    await waitFor(() => expect(labelPanel().getByTestId("label-message").textContent).toMatch(expected));
    expect(labelPanel().getByTestId("label-status").textContent).toBe("Error");
  });

  it("rewrites a stored DP30P profile of 203 dpi at 300 when the page opens, and forgets a pairing no longer listed", async () => {
    installMachine();
    localStorage.setItem(
      "halvorine-pos-label-printer-profile",
      JSON.stringify({
        id: "dp30p-40x30",
        name: "DeTong DP30P 40 × 30 mm",
        language: "escpos",
        widthMm: 40,
        heightMm: 30,
        dpi: 203,
        baudRate: 9600,
      }),
    );
    localStorage.setItem("halvorine-pos-paired-label-usb-printer", JSON.stringify({ tauriPrinterName: DETONG }));
    render(<Harness />);
    expect(JSON.parse(localStorage.getItem("halvorine-pos-label-printer-profile")!).dpi).toBe(300);
    expect(labelPanel().getByRole("combobox", { name: "Model Preset" })).toHaveValue("dp30p-40x30");
    await waitFor(() => expect(localStorage.getItem("halvorine-pos-paired-label-usb-printer")).toBeNull());
    expect(labelPanel().getByTestId("label-status").textContent).toBe("Disconnected");
  });

  it("keeps the pairing when the printer list cannot be read as the page opens", async () => {
    installMachine();
    const pairing = JSON.stringify({ tauriPrinterName: DETONG });
    localStorage.setItem("halvorine-pos-paired-label-usb-printer", pairing);
    const invoke = window.__HALVORINE__!.invoke;
    const listCalls = vi.fn();
    window.__HALVORINE__!.invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === "cmd_list_printers") {
        listCalls();
        throw "Listing printers timed out.";
      }
      return invoke(cmd, args);
    });
    render(<Harness />);
    await waitFor(() => expect(listCalls.mock.calls.length).toBeGreaterThanOrEqual(2));
    expect(localStorage.getItem("halvorine-pos-paired-label-usb-printer")).toBe(pairing);
    expect(labelPanel().getByTestId("label-status").textContent).toBe("Disconnected");
  });
});
