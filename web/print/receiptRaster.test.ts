import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const paint = vi.fn(async (data: { title: string }) => `page png of ${data.title}`);
vi.mock("./receiptCanvas", () => ({ renderTemplateReceiptToPngBase64: (d: { title: string }) => paint(d) }));

type Answer = (request: { id: number; data: { title: string } }) => { png: string } | { error: string } | "crash";

/** A stand-in for the painter worker that answers as told. */
function installWorker(answer: Answer) {
  const started: unknown[] = [];
  class FakeWorker {
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
    terminated = false;
    constructor(url: URL) {
      started.push(url);
    }
    postMessage(request: { id: number; data: { title: string } }) {
      const reply = answer(request);
      queueMicrotask(() => {
        if (reply === "crash") this.onerror?.({ message: "boom", preventDefault() {} });
        else this.onmessage?.({ data: { id: request.id, ...reply } });
      });
    }
    terminate() {
      this.terminated = true;
    }
  }
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("OffscreenCanvas", class {});
  return started;
}

beforeEach(() => {
  vi.resetModules();
  paint.mockClear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("where the receipt picture is painted", () => {
  it("paints in the worker when there is one", async () => {
    const started = installWorker((r) => ({ png: `worker png of ${r.data.title}` }));
    const { renderReceiptToPngBase64, lastReceiptPainter } = await import("./receiptRaster");
    expect(await renderReceiptToPngBase64({ title: "A" })).toBe("worker png of A");
    expect(await renderReceiptToPngBase64({ title: "B" })).toBe("worker png of B");
    expect([started.length, paint.mock.calls.length, lastReceiptPainter()]).toEqual([1, 0, "worker"]);
  });

  it.each([
    ["a worker without a 2D offscreen canvas is not asked again", () => ({ error: "Canvas 2D not available" }), 1],
    ["a worker that crashes is not asked again", () => "crash" as const, 1],
    ["a picture the worker cannot paint is painted on the page, the worker kept", () => ({ error: "image load failed" }), 2],
  ])("%s", async (_name, answer, asked) => {
    let calls = 0;
    installWorker(() => ((calls += 1), answer()));
    const { renderReceiptToPngBase64, lastReceiptPainter } = await import("./receiptRaster");
    expect(await renderReceiptToPngBase64({ title: "A" })).toBe("page png of A");
    expect(await renderReceiptToPngBase64({ title: "B" })).toBe("page png of B");
    expect([calls, lastReceiptPainter()]).toEqual([asked, "page"]);
  });

  it("paints on the page where the platform has no offscreen canvas", async () => {
    const { renderReceiptToPngBase64, lastReceiptPainter } = await import("./receiptRaster");
    expect(await renderReceiptToPngBase64({ title: "A" })).toBe("page png of A");
    expect(lastReceiptPainter()).toBe("page");
  });
});
