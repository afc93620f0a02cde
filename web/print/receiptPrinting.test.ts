import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./receiptRaster", () => ({
  renderReceiptToPngBase64: vi.fn(async () => "RENDERED"),
}));
vi.mock("./starLayout", () => ({
  layoutStarReceiptPngBase64: vi.fn(async (png: string) => `laid:${png}`),
}));

import { resetDesktopBridgeCache, type PrinterListEntry } from "../bridge/desktopBridge";
import { shellFailure } from "../bridge/testing/fakeBridge";
import { readPrintDebugLog } from "./printDebugLog";
import { clearAlignmentCache } from "./printerRules";
import { enqueueReceiptPrintJob, isPrintQueueBusy } from "./printQueue";
import { resetReceiptRasterCache } from "./rasterCache";
import { renderReceiptToPngBase64 } from "./receiptRaster";
import { kickCashDrawer, printImageOnReceiptPrinter, printReceipt, printReceiptWithPrefetch, type PrintResult } from "./receiptPrinting";
import type { ReceiptData } from "./receiptTypes";
import { getStoredDesktopPrinter, getStoredDesktopPrinterKind, setStoredDesktopPrinter } from "./storedPrinter";

type Native = (payload: Record<string, unknown>) => unknown;

interface Bridge {
  platform: "windows" | "linux";
  /** One answer per listing, the last repeated. */
  lists?: PrinterListEntry[][];
  native?: Native;
}

/** The commands the page sent, each as a short line. */
let sent: string[] = [];

function describePrint(p: Record<string, unknown>): string {
  const what = p.png_b64
    ? `png ${String(p.png_b64)}`
    : `esc ${Array.from(atob(String(p.data_b64)), (c) => c.charCodeAt(0).toString(16).padStart(2, "0"))
        .join("")
        .slice(0, 12)}`;
  return `print ${String(p.printer_name)} ${String(p.kind ?? "-")} ${what}`;
}

function installBridge(b: Bridge) {
  let listings = 0;
  window.__HALVORINE__ = {
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === "cmd_get_platform") {
        sent.push("platform");
        return b.platform;
      }
      if (cmd === "cmd_list_printers") {
        sent.push("list");
        const lists = b.lists ?? [[]];
        return lists[Math.min(listings++, lists.length - 1)];
      }
      if (cmd === "cmd_reset_native_print") {
        sent.push("reset");
        return null;
      }
      if (cmd === "cmd_native_print") {
        const payload = args?.payload as Record<string, unknown>;
        sent.push(describePrint(payload));
        return (b.native ?? (() => null))(payload);
      }
      throw `Command ${cmd} not found`;
    },
  };
}

const failWith =
  (message: string, when: (p: Record<string, unknown>) => boolean = () => true, code = "print_failed"): Native =>
  (p) => {
    if (when(p)) throw shellFailure(message, code);
    return null;
  };

async function settle<T>(p: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return p;
}

const STAR_QUEUE: PrinterListEntry = { name: "Star TSP100 Cutter (TSP143)", status: "ready", kind: "spooler" };
const STAR_USB: PrinterListEntry = { name: "Star TSP (USB 0003)", status: "ready", kind: "usb" };
const PDF: PrinterListEntry = { name: "Microsoft Print to PDF", status: "ready", kind: "spooler" };
const POS80: PrinterListEntry = { name: "POS-80", status: "ready", kind: "spooler" };
const DETONG: PrinterListEntry = { name: "DeTong DP30P (USB 5A16)", status: "ready", kind: "usb" };

const receipt: ReceiptData = { title: "RECEIPT", ticketNumber: "RCP-1", items: [{ name: "Cable", qty: 1, price: 5 }] };

interface Row {
  name: string;
  bridge: Bridge;
  stored?: [string, string | null];
  data?: Partial<ReceiptData>;
  result: PrintResult;
  storedAfter: [string | null, string | null];
  commands: string[];
}

const rows: Row[] = [
  {
    name: "nothing stored and only a PDF printer listed",
    bridge: { platform: "windows", lists: [[PDF]] },
    result: {
      success: false,
      method: "none",
      error: "No thermal printer found. Plug in your Star TSP via USB, power it on, then Re-scan in Settings → Hardware.",
    },
    storedAfter: [null, null],
    commands: ["platform", "list"],
  },
  {
    name: "a stored PDF printer",
    bridge: { platform: "windows" },
    stored: ["Microsoft Print to PDF", "spooler"],
    result: {
      success: false,
      method: "none",
      error: "Microsoft Print to PDF cannot print receipts. Select Star TSP (USB …) in Settings → Hardware.",
    },
    storedAfter: [null, null],
    commands: ["platform"],
  },
  {
    name: "a stored office printer",
    bridge: { platform: "windows" },
    stored: ["HP LaserJet Pro M404", "spooler"],
    result: {
      success: false,
      method: "none",
      error: '"HP LaserJet Pro M404" is not a receipt thermal printer. Select your Star TSP (USB …) in Settings → Hardware.',
    },
    storedAfter: ["HP LaserJet Pro M404", "spooler"],
    commands: ["platform"],
  },
  {
    name: "a Star USB name stored as a queue, aligned to the listed Star queue on Windows",
    bridge: { platform: "windows", lists: [[STAR_USB, STAR_QUEUE]] },
    stored: ["Star TSP (USB 0003)", "spooler"],
    result: { success: true, method: "spooler" },
    storedAfter: [STAR_QUEUE.name, "spooler"],
    commands: ["platform", "list", `print ${STAR_QUEUE.name} spooler png laid:RENDERED`],
  },
  {
    name: "a failed direct-USB print retried through a Star queue that the fresh list shows",
    bridge: {
      platform: "windows",
      lists: [[STAR_USB], [STAR_USB, STAR_QUEUE]],
      native: failWith("USB direct print failed: pipe error", (p) => p.kind === "usb", "usb_direct_failed"),
    },
    stored: [STAR_USB.name, "usb"],
    result: { success: true, method: "spooler" },
    storedAfter: [STAR_QUEUE.name, "spooler"],
    commands: [
      "platform",
      "list",
      `print ${STAR_USB.name} usb png laid:RENDERED`,
      "reset",
      "reset",
      "list",
      `print ${STAR_QUEUE.name} spooler png laid:RENDERED`,
    ],
  },
  {
    name: "a failed direct-USB print with no queue to retry",
    bridge: {
      platform: "windows",
      lists: [[STAR_USB]],
      native: failWith("USB open failed: access denied", () => true, "usb_direct_failed"),
    },
    stored: [STAR_USB.name, "usb"],
    result: { success: false, method: "none", error: "Printer error: USB open failed: access denied" },
    storedAfter: [STAR_USB.name, "usb"],
    commands: ["platform", "list", `print ${STAR_USB.name} usb png laid:RENDERED`, "reset", "reset", "list"],
  },
  {
    name: "an ESC/POS queue on Linux failing with an unexpected message",
    bridge: { platform: "linux", native: failWith("paper jam") },
    stored: ["POS-80", "spooler"],
    result: {
      success: false,
      method: "none",
      error:
        "Printer error: paper jam. Check the printer is on and connected via USB. On Windows, use Settings → Hardware → Install USB support if you have not already.",
    },
    storedAfter: ["POS-80", "spooler"],
    commands: ["platform", "print POS-80 spooler esc 1b401b74131b", "reset", "reset"],
  },
  {
    name: "nothing stored: an ESC/POS queue is picked, never the DeTong label printer",
    bridge: { platform: "linux", lists: [[DETONG, POS80]] },
    result: { success: true, method: "spooler" },
    storedAfter: ["POS-80", "spooler"],
    commands: ["platform", "list", "print POS-80 spooler esc 1b401b74131b"],
  },
  {
    name: "a Star print that opens the drawer: BEL fails, ESC ESC BEL follows and no more",
    bridge: { platform: "linux", native: failWith("no answer", (p) => p.data_b64 === btoa("\x1b\x07\x14\x14\x07")) },
    stored: [STAR_USB.name, "usb"],
    data: { openCashDrawer: true },
    result: { success: true, method: "usb" },
    storedAfter: [STAR_USB.name, "usb"],
    commands: [
      "platform",
      `print ${STAR_USB.name} usb png laid:RENDERED`,
      `print ${STAR_USB.name} usb esc 1b07141407`,
      "reset",
      `print ${STAR_USB.name} usb esc 1b1b0007`,
    ],
  },
];

beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  localStorage.clear();
  resetDesktopBridgeCache();
  clearAlignmentCache();
  resetReceiptRasterCache();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  delete window.__HALVORINE__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("printReceipt in the desktop shell", () => {
  it.each(rows)("$name", async (row) => {
    installBridge(row.bridge);
    if (row.stored) setStoredDesktopPrinter(row.stored[0], row.stored[1]);
    const result = await settle(printReceipt({ ...receipt, ...row.data }));
    expect(result).toEqual(row.result);
    expect([getStoredDesktopPrinter(), getStoredDesktopPrinterKind()]).toEqual(row.storedAfter);
    expect(sent).toEqual(row.commands);
    expect(isPrintQueueBusy()).toBe(false);
  });

  it("logs the start and the outcome of a print and of the image sent", async () => {
    installBridge({ platform: "linux", native: failWith("offline") });
    setStoredDesktopPrinter(STAR_USB.name, "usb");
    await settle(printReceipt(receipt));
    expect(readPrintDebugLog().map((e) => e.stage)).toEqual([
      "tauri_print_start",
      "tauri_star_png_start",
      "tauri_star_png_fail",
      "tauri_print_fail",
    ]);
    expect(readPrintDebugLog()[1].detail).toBe("pngLen=13");
  });

  it("draws a receipt once when it is prefetched, printed and printed again", async () => {
    installBridge({ platform: "linux" });
    setStoredDesktopPrinter(STAR_USB.name, "usb");
    vi.mocked(renderReceiptToPngBase64).mockClear();
    // The desktop print does not wait for the prefetch: both ask for the same content.
    expect(await settle(printReceiptWithPrefetch("pos-RCP-1", receipt))).toEqual({ success: true, method: "usb" });
    expect(await settle(printReceipt(receipt))).toEqual({ success: true, method: "usb" });
    expect(renderReceiptToPngBase64).toHaveBeenCalledTimes(1);
    expect(await settle(printReceipt({ ...receipt, title: "REFUND RECEIPT" }))).toEqual({ success: true, method: "usb" });
    expect(renderReceiptToPngBase64).toHaveBeenCalledTimes(2);
  });

  it("gives up after 55 s, resets, and lets the next job print", async () => {
    let hang = true;
    installBridge({
      platform: "linux",
      native: () => (hang ? new Promise(() => {}) : null),
    });
    setStoredDesktopPrinter("POS-80", "spooler");
    const first = printReceipt(receipt);
    const second = printReceipt(receipt);
    await vi.advanceTimersByTimeAsync(54_999);
    expect(sent.filter((c) => c.startsWith("print"))).toHaveLength(1);
    hang = false;
    await vi.advanceTimersByTimeAsync(1);
    expect(await first).toEqual({
      success: false,
      method: "none",
      error: "Print timed out. Check the printer cable/power, then try again.",
    });
    expect(sent).toContain("reset");
    expect(await settle(second)).toEqual({ success: true, method: "spooler" });
    expect(sent.filter((c) => c.startsWith("print"))).toHaveLength(2);
  });
});

describe("the receipt chain", () => {
  it("runs jobs one after another, a rejecting or throwing job included", async () => {
    const order: string[] = [];
    const a = enqueueReceiptPrintJob(async () => {
      order.push("a start");
      await new Promise((r) => setTimeout(r, 100));
      order.push("a end");
      throw new Error("a failed");
    });
    const b = enqueueReceiptPrintJob(() => {
      order.push("b");
      throw new Error("b threw");
    });
    const c = enqueueReceiptPrintJob(async () => {
      order.push("c");
      return "c done";
    });
    expect(isPrintQueueBusy()).toBe(true);
    await vi.runAllTimersAsync();
    await expect(a).rejects.toThrow("a failed");
    await expect(b).rejects.toThrow("b threw");
    await expect(c).resolves.toBe("c done");
    expect(order).toEqual(["a start", "a end", "b", "c"]);
    expect(isPrintQueueBusy()).toBe(false);
  });
});

describe("kickCashDrawer", () => {
  it.each([
    ["a Star printer tries BEL first", STAR_USB.name, "usb", ["print Star TSP (USB 0003) usb esc 1b07141407"], true],
    ["another printer tries ESC p first", "POS-80", "spooler", ["print POS-80 spooler esc 1b700032fa"], true],
  ] as const)("%s", async (_name, printer, kind, commands, ok) => {
    installBridge({ platform: "linux" });
    setStoredDesktopPrinter(printer, kind);
    const result = await settle(kickCashDrawer());
    expect(result.success).toBe(ok);
    expect(result.method).toBe("usb");
    expect(sent).toEqual(commands);
  });

  it("says how the drawer must be wired when no printer takes the pulse", async () => {
    installBridge({ platform: "linux", lists: [[]] });
    expect(await settle(kickCashDrawer())).toEqual({
      success: false,
      method: "none",
      error: "No receipt printer connected — cash drawer kick requires the till drawer to be wired through the printer.",
    });
  });
});

describe("printImageOnReceiptPrinter", () => {
  const job = { escPos: Uint8Array.of(0x1b, 0x40, 0x1d, 0x76, 0x30, 0x00), pngBase64: "QRPNG" };
  it.each([
    [
      "ESC/POS bytes to a generic printer through the native command",
      [POS80],
      ["platform", "list", "print POS-80 spooler esc 1b401d763000"],
      true,
    ],
    ["the picture to a Star raster printer", [STAR_USB], ["platform", "list", "print Star TSP (USB 0003) usb png laid:QRPNG"], true],
    ["nothing to a PDF printer", [PDF], ["platform", "list"], false],
  ] as const)("sends %s", async (_name, listed, commands, ok) => {
    installBridge({ platform: "linux", lists: [[...listed]] });
    const result = await settle(printImageOnReceiptPrinter(job));
    expect(result.success).toBe(ok);
    expect(sent).toEqual(commands);
  });

  it("points the browser edition at the paper print", async () => {
    expect(await settle(printImageOnReceiptPrinter(job))).toEqual({
      success: false,
      method: "none",
      error: "No USB/Serial printer connected. Use Browser Print instead.",
    });
  });
});
