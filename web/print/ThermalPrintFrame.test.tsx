import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { ThermalPrintFrame } from "./ThermalPrintFrame";
import { buildPrintFrameDocument } from "./printFrameDocument";

describe("print frame page", () => {
  it.each([
    [
      "a fragment is wrapped",
      "<p>Hi</p>",
      {},
      /^<!DOCTYPE html><html><head><style id="thermal-print-fit">[\s\S]*80mm[\s\S]*<\/style><meta charset="utf-8"><\/head><body><p>Hi<\/p><\/body>/,
    ],
    [
      "a whole page keeps its head",
      "<!DOCTYPE html><html><head><title>T</title></head><body>x</body></html>",
      { width: "58mm" },
      /<head><style id="thermal-print-fit">[\s\S]*58mm[\s\S]*<\/style><title>T<\/title>/,
    ],
    [
      "a page without head gets one",
      "<html><body>y</body></html>",
      { layout: "document", paperSize: "Letter" },
      /<head><meta charset="utf-8"><style id="document-print-fit">[\s\S]*size: Letter; margin: 12mm[\s\S]*190mm[\s\S]*<\/head><body>y<\/body><\/html>$/,
    ],
  ] as const)("%s", (_name, html, geometry, pattern) => {
    expect(buildPrintFrameDocument(html, geometry)).toMatch(pattern);
  });
});

describe("ThermalPrintFrame", () => {
  afterEach(() => vi.useRealTimers());

  it("prints 800 ms after the trigger, once, then calls back", () => {
    vi.useFakeTimers();
    const after = vi.fn();
    const { container, rerender } = render(<ThermalPrintFrame html="<p>a</p>" trigger={false} onAfterPrint={after} />);
    const frame = container.querySelector("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("allow-same-origin allow-modals");
    expect(frame.title).toBe("thermal-print");
    const print = vi.spyOn(frame.contentWindow!, "print").mockImplementation(() => {});
    rerender(<ThermalPrintFrame html="<p>a</p>" trigger onAfterPrint={after} />);
    vi.advanceTimersByTime(799);
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    rerender(<ThermalPrintFrame html="<p>b</p>" trigger onAfterPrint={after} />);
    vi.advanceTimersByTime(1_000);
    expect(print).toHaveBeenCalledTimes(1);
    expect(after).toHaveBeenCalledTimes(1);
  });
});
