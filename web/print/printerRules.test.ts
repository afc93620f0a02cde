import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetDesktopBridgeCache, type PrinterListEntry } from "../bridge/desktopBridge";
import {
  alignWindowsPrinterTarget,
  chooseRescannedPrinter,
  choosePrinterManually,
  clearAlignmentCache,
  isReceiptPrinter,
  isStarLikePrinter,
  isStarUsbPrinterName,
  isTauriStarRasterPrinter,
  pickDesktopPrinter,
  rescanDesktopPrinters,
  sortPrintersForMenu,
} from "./printerRules";
import {
  getStoredDesktopPrinter,
  getStoredDesktopPrinterKind,
  normalizeDesktopPrinterKind,
  setStoredDesktopPrinter,
} from "./storedPrinter";

describe("printer-name rules", () => {
  // name, kind, star-like, Star USB name, receipt printer, raster
  it.each([
    ["Microsoft Print to PDF", "spooler", false, false, false, false],
    ["Star TSP100 Cutter (TSP143)", "spooler", true, false, true, true],
    ["Star TSP (USB 0003)", "usb", true, true, true, true],
    ["Brother HL-L2350DW", "spooler", false, false, false, false],
    ["Brother POS thermal", "spooler", false, false, true, false],
    ["EPSON TM-T20III Receipt", "spooler", false, false, true, false],
    ["EPSON ET-2810", "spooler", false, false, false, false],
    ["HP LaserJet Pro M404", "spooler", false, false, false, false],
    ["Halvo POS Star TSP", "spooler", false, false, true, true],
    ["DeTong DP30P (USB 5A16)", "usb", false, true, true, false],
    ["DeTong DP30P (USB 5A16)", "spooler", false, true, false, false],
    ["POS-80", "spooler", false, false, true, false],
    ["Generic Text", "serial", false, false, true, false],
    ["Star mC-Print3", "serial", true, false, true, false],
    ["Shipping labels", "spooler", false, false, false, false],
  ] as const)("%s (%s)", (name, kind, starLike, starUsb, receipt, raster) => {
    expect([
      isStarLikePrinter(name),
      isStarUsbPrinterName(name),
      isReceiptPrinter(name, kind),
      isTauriStarRasterPrinter(name, kind),
    ]).toEqual([starLike, starUsb, receipt, raster]);
  });

  it("stores a Star USB name as usb and keeps the earlier kind when a name gives none", () => {
    expect(normalizeDesktopPrinterKind("Star TSP (USB 0003)", "spooler")).toBe("usb");
    expect(normalizeDesktopPrinterKind("Microsoft Print to PDF", "spooler")).toBeNull();
    setStoredDesktopPrinter("POS-80", "spooler");
    setStoredDesktopPrinter("POS-58", "bluetooth");
    expect([getStoredDesktopPrinter(), getStoredDesktopPrinterKind()]).toEqual(["POS-58", "spooler"]);
    setStoredDesktopPrinter(null);
    expect([getStoredDesktopPrinter(), getStoredDesktopPrinterKind()]).toEqual([null, null]);
  });
});

const entry = (name: string, kind: string): PrinterListEntry => ({ name, status: "ready", kind });
const QUEUE = entry("Star TSP100 Cutter (TSP143)", "spooler");
const USB = entry("Star TSP (USB 0003)", "usb");
const DETONG = entry("DeTong DP30P (USB 5A16)", "usb");
const POS80 = entry("POS-80", "spooler");
const OFFICE = entry("Brother HL-L2350DW", "spooler");

describe("choosing a printer", () => {
  it.each([
    ["a Star queue on Windows", [USB, QUEUE], true, QUEUE],
    ["the Star USB entry elsewhere", [QUEUE, USB], false, USB],
    ["an ESC/POS queue when there is no Star", [OFFICE, DETONG, POS80], true, POS80],
    ["nothing when only a label printer and an office printer are listed", [OFFICE, DETONG], false, null],
  ] as const)("pickDesktopPrinter takes %s", (_name, list, preferSpooler, expected) => {
    expect(pickDesktopPrinter(list, { preferSpooler })).toEqual(expected);
  });

  it("the re-scan takes only Star-like receipt printers and sorts them first", () => {
    expect(chooseRescannedPrinter([POS80], true)).toBeNull();
    expect(chooseRescannedPrinter([POS80, USB, QUEUE], true)).toEqual(QUEUE);
    expect(sortPrintersForMenu([OFFICE, POS80, USB, DETONG, QUEUE], true)).toEqual([QUEUE, USB, DETONG, POS80, OFFICE]);
    expect(sortPrintersForMenu([OFFICE, POS80, USB, DETONG, QUEUE], false)).toEqual([USB, QUEUE, DETONG, POS80, OFFICE]);
  });
});

describe("alignWindowsPrinterTarget", () => {
  let listings = 0;
  let list: PrinterListEntry[] = [];
  beforeEach(() => {
    listings = 0;
    resetDesktopBridgeCache();
    clearAlignmentCache();
    window.__HALVORINE__ = {
      invoke: async (cmd: string) => {
        if (cmd === "cmd_get_platform") return "windows";
        if (cmd === "cmd_list_printers") {
          listings += 1;
          return list;
        }
        throw `Command ${cmd} not found`;
      },
    };
  });
  afterEach(() => {
    delete window.__HALVORINE__;
    vi.useRealTimers();
  });

  it.each([
    ["any Star queue takes the job", [USB, QUEUE], "Star TSP (USB 0003)", "usb", { name: QUEUE.name, kind: "spooler" }],
    ["a Star USB entry when there is no queue", [POS80, USB], "POS-80", "spooler", { name: USB.name, kind: "usb" }],
    ["the name itself otherwise", [POS80], "POS-80", null, { name: "POS-80", kind: "spooler" }],
    ["a serial printer untouched", [QUEUE], "COM3 printer", "serial", { name: "COM3 printer", kind: "serial" }],
  ] as const)("%s", async (_n, listed, name, kind, expected) => {
    list = [...listed];
    expect(await alignWindowsPrinterTarget(name, kind)).toEqual(expected);
  });

  it("lists the printers once for two alignments within 120 s", async () => {
    vi.useFakeTimers();
    list = [QUEUE];
    await alignWindowsPrinterTarget(USB.name, "usb");
    vi.advanceTimersByTime(119_000);
    await alignWindowsPrinterTarget(USB.name, "usb");
    expect(listings).toBe(1);
    vi.advanceTimersByTime(2_000);
    await alignWindowsPrinterTarget(USB.name, "usb");
    expect(listings).toBe(2);
  });
});

describe("re-scan and manual choice", () => {
  let list: PrinterListEntry[] = [];
  let platform = "windows";
  const store = { get: getStoredDesktopPrinter, set: setStoredDesktopPrinter };
  beforeEach(() => {
    localStorage.clear();
    resetDesktopBridgeCache();
    clearAlignmentCache();
    window.__HALVORINE__ = {
      invoke: async (cmd: string) => {
        if (cmd === "cmd_get_platform") return platform;
        if (cmd === "cmd_list_printers") return list;
        throw `Command ${cmd} not found`;
      },
    };
  });
  afterEach(() => {
    delete window.__HALVORINE__;
  });

  it.each([
    [
      "only an ESC/POS queue: nothing stored",
      [POS80],
      null,
      null,
      undefined,
      "No receipt thermal printer found. Select your Star TSP (USB …) from the list — office printers like Brother cannot print receipts.",
    ],
    [
      "the leftover queue is cleared and a Star queue chosen",
      [QUEUE],
      "Halvo POS Star TSP",
      QUEUE.name,
      `Selected printer: ${QUEUE.name}`,
      undefined,
    ],
    [
      "a vanished printer is cleared and said so",
      [USB],
      "Old Star",
      USB.name,
      `Selected printer: ${USB.name}`,
      "Previously selected printer is no longer available. Choose a printer from the list below.",
    ],
    ["a kept printer stays", [POS80, QUEUE], "POS-80", "POS-80", undefined, undefined],
    ["an empty list", [], null, null, undefined, "No printers found. Plug in your Star TSP via USB, power it on, then click Re-scan."],
  ] as const)("%s", async (_n, listed, before, after, message, error) => {
    list = [...listed];
    if (before) setStoredDesktopPrinter(before, "spooler");
    const out = await rescanDesktopPrinters(store);
    expect([out.stored, getStoredDesktopPrinter(), out.message, out.error]).toEqual([after, after, message, error]);
  });

  it("moves a manually chosen Star USB printer to the Windows queue and says so", async () => {
    list = [USB, QUEUE];
    expect(await choosePrinterManually(USB, store)).toBe(
      `Printer set to: ${QUEUE.name} (Star USB → Windows queue "${QUEUE.name}" for printing)`,
    );
    expect([getStoredDesktopPrinter(), getStoredDesktopPrinterKind()]).toEqual([QUEUE.name, "spooler"]);
    platform = "linux";
    resetDesktopBridgeCache();
    expect(await choosePrinterManually(USB, store)).toBe(`Printer set to: ${USB.name}`);
    expect(await choosePrinterManually(null, store)).toBe("Printer cleared");
    expect(getStoredDesktopPrinter()).toBeNull();
  });
});
