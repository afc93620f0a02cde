import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetDesktopBridgeCache, type PrinterListEntry } from "../shell/desktopBridge";
import {
  alignWindowsPrinterTarget,
  chooseRescannedPrinter,
  clearAlignmentCache,
  isReceiptPrinter,
  isStarLikePrinter,
  isStarUsbPrinterName,
  isTauriStarRasterPrinter,
  pickDesktopPrinter,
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
