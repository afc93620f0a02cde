import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The label is drawn on a canvas, which this page environment lacks: one inked row stands in.
vi.mock("../print/labelRender", () => ({
  renderLabelBitmap: vi.fn((_c: unknown, widthMm: number, heightMm: number, dpi: number) => {
    const width = Math.round((widthMm / 25.4) * dpi);
    const height = Math.round((heightMm / 25.4) * dpi);
    const bitmap = new Uint8Array(Math.ceil(width / 8) * height);
    bitmap.fill(0xff, 0, Math.ceil(width / 8));
    return { bitmap, width, height, orientation: "portrait", leftOut: [], shortened: [] };
  }),
}));

import { act, renderHook } from "@testing-library/react";
import { resetDesktopBridgeCache } from "../bridge/desktopBridge";
import { installBridge } from "../bridge/testing/fakeBridge";
import { DP30P_LABEL_SIZES } from "../print/labelSizes";
import { useLabelPrint } from "./useLabelPrint";

const DETONG = "DeTong DP30P (USB 5A16)";
const size = DP30P_LABEL_SIZES.find((s) => s.key === "50x30")!;

/** A bridge whose label printer takes `perLabelMs` to answer each label. */
function slowPrinter(perLabelMs: number) {
  const invoke = installBridge({
    cmd_get_usb_printing_status: () => ({ usbdk_installed: true }),
    cmd_list_printers: () => [{ name: DETONG, kind: "usb" }],
    cmd_native_print: () => new Promise((resolve) => setTimeout(() => resolve({ success: true }), perLabelMs)),
    cmd_reset_native_print: () => null,
  });
  return () => invoke.mock.calls.filter(([cmd]) => cmd === "cmd_native_print").length;
}

const job = (quantity: number) =>
  ({
    method: "escpos",
    remember: false,
    size,
    orientation: "portrait",
    item: { id: "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", item_name: "Screen", retail_price: 10 },
    shopId: "shop-1",
    data: "SKU100001",
    format: "CODE128",
    quantity,
    show: { productName: true, price: false, sku: false, barcodeText: true },
    content: { items: [{ kind: "barcode", barcodeData: "SKU100001" }], orientation: "portrait" },
    shape: { name: "Screen", price: "£10.00", sku: "0F1E2D3C", data: "SKU100001", widthMm: 50, heightMm: 30, scale: 1 },
  }) as Parameters<ReturnType<typeof useLabelPrint>["print"]>[0];

describe("a label batch", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetDesktopBridgeCache();
    localStorage.clear();
    window.__HALVORINE_INTERNALS__ = {};
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__HALVORINE_INTERNALS__;
  });

  it("prints a hundred slow labels without timing out, ignores a second Print meanwhile, and reports once at the end", async () => {
    const sent = slowPrinter(1_000);
    const { result } = renderHook(() => useLabelPrint());
    let first!: Promise<void>;
    act(() => {
      first = result.current.print(job(100));
    });
    await act(() => vi.advanceTimersByTimeAsync(40_000));
    const midway = sent();
    expect(midway).toBeGreaterThan(20);
    expect(midway).toBeLessThan(100);
    expect(result.current).toMatchObject({ working: true, message: null, progress: { copies: 100 } });
    expect(result.current.progress!.printed).toBe(midway - 1);

    await act(() => result.current.print(job(100)));
    await act(() => vi.advanceTimersByTimeAsync(200_000));
    await act(() => first);
    expect(sent()).toBe(100);
    expect(result.current).toMatchObject({
      working: false,
      progress: null,
      message: { text: "100 labels sent to the label printer.", tone: "info" },
    });
  });

  it("stops after the label being sent when cancelled, and says how many printed", async () => {
    const sent = slowPrinter(1_000);
    const { result } = renderHook(() => useLabelPrint());
    let run!: Promise<void>;
    act(() => {
      run = result.current.print(job(100));
    });
    await act(() => vi.advanceTimersByTimeAsync(4_500));
    act(() => result.current.cancelBatch());
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await act(() => run);
    const printed = sent();
    expect(result.current.message).toEqual({ text: `Printing cancelled: ${printed} of 100 labels printed.`, tone: "info" });
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(sent()).toBe(printed);
  });

  it("times out one label that never answers and tells how many printed before it", async () => {
    let answered = 0;
    installBridge({
      cmd_get_usb_printing_status: () => ({ usbdk_installed: true }),
      cmd_list_printers: () => [{ name: DETONG, kind: "usb" }],
      cmd_native_print: () => (++answered <= 3 ? Promise.resolve({ success: true }) : new Promise(() => undefined)),
      cmd_reset_native_print: () => null,
    });
    const { result } = renderHook(() => useLabelPrint());
    let run!: Promise<void>;
    act(() => {
      run = result.current.print(job(10));
    });
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    await act(() => run);
    expect(result.current.message).toEqual({
      text: "Label print timed out. Check the label printer, then try again. 3 of 10 labels printed.",
      tone: "error",
    });
  });
});
