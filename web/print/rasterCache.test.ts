import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const render = vi.fn(async (data: { title: string }) => `png of ${data.title}`);
vi.mock("./receiptRaster", () => ({ renderReceiptToPngBase64: (d: { title: string }) => render(d) }));

import {
  awaitPrefetchedReceiptRaster,
  getCachedReceiptRaster,
  prefetchReceiptRaster,
  receiptRasterKey,
  rememberReceiptRaster,
  renderReceiptOnce,
  resetReceiptRasterCache,
  takePrefetchedReceiptRaster,
} from "./rasterCache";

beforeEach(() => {
  vi.useFakeTimers();
  resetReceiptRasterCache();
  render.mockClear();
});
afterEach(() => vi.useRealTimers());

describe("receipt image cache", () => {
  it("forgets an image after 300 s and evicts the oldest beyond twelve", () => {
    rememberReceiptRaster(" old ", "png-old");
    expect(getCachedReceiptRaster("old")).toBe("png-old");
    vi.advanceTimersByTime(301_000);
    expect(getCachedReceiptRaster("old")).toBeNull();
    for (let i = 1; i <= 13; i += 1) {
      rememberReceiptRaster(`k${i}`, `png${i}`);
      vi.advanceTimersByTime(1);
    }
    expect(getCachedReceiptRaster("k1")).toBeNull();
    expect(getCachedReceiptRaster("k2")).toBe("png2");
    expect(getCachedReceiptRaster("k13")).toBe("png13");
    rememberReceiptRaster("  ", "ignored");
    rememberReceiptRaster("empty", "");
    expect(getCachedReceiptRaster("empty")).toBeNull();
  });

  it("keys a ticket's image by what it says, so an edited ticket is drawn anew", async () => {
    const ticket = { title: "TICKET A", ticketNumber: "T-1" };
    const edited = { title: "TICKET B", ticketNumber: "T-1" };
    expect(receiptRasterKey("T-1", ticket)).not.toBe(receiptRasterKey("T-1", edited));
    await prefetchReceiptRaster("slot", ticket);
    expect(getCachedReceiptRaster(receiptRasterKey("T-1", ticket))).toBe("png of TICKET A");
    expect(getCachedReceiptRaster(receiptRasterKey("T-1", edited))).toBeNull();
  });

  it("hands the prefetched image out once, and shares one render between waiting callers", async () => {
    const a = prefetchReceiptRaster("k", { title: "R" });
    const b = prefetchReceiptRaster("k", { title: "R" });
    const waiting = awaitPrefetchedReceiptRaster("k");
    await Promise.all([a, b]);
    expect(render).toHaveBeenCalledTimes(1);
    expect(await waiting).toBe("png of R");
    expect(takePrefetchedReceiptRaster("k")).toBeNull();
    expect(await awaitPrefetchedReceiptRaster("k")).toBe("png of R");
  });

  it("drops a one-shot image older than 300 s", async () => {
    await prefetchReceiptRaster("k", { title: "R" });
    vi.advanceTimersByTime(300_001);
    expect(takePrefetchedReceiptRaster("k")).toBeNull();
  });

  it("renders each content once, and again after a failure", async () => {
    const a = renderReceiptOnce({ title: "R" });
    const b = renderReceiptOnce({ title: "R" });
    expect(a).toBe(b);
    expect(await a).toBe("png of R");
    await renderReceiptOnce({ title: "S" });
    expect(render).toHaveBeenCalledTimes(2);
    render.mockRejectedValueOnce(new Error("canvas lost"));
    await expect(renderReceiptOnce({ title: "T" })).rejects.toThrow("canvas lost");
    expect(await renderReceiptOnce({ title: "T" })).toBe("png of T");
    vi.advanceTimersByTime(300_001);
    await renderReceiptOnce({ title: "R" });
    expect(render).toHaveBeenCalledTimes(5);
  });
});
