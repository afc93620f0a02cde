import { renderHook } from "@testing-library/react";
import { useBarcodeScanner } from "./useBarcodeScanner";

function scan(code: string) {
  for (const key of [...code, "Enter"]) {
    vi.advanceTimersByTime(8);
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  }
}

describe("the scanner hook", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("hands scans to the latest handler while enabled and stops listening when switched off or unmounted", () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook((p: { onScan: (c: string) => void; enabled: boolean }) => useBarcodeScanner(p), {
      initialProps: { onScan: first, enabled: true },
    });
    scan("12345678");
    rerender({ onScan: second, enabled: true });
    vi.advanceTimersByTime(1000);
    scan("87654321");
    rerender({ onScan: second, enabled: false });
    vi.advanceTimersByTime(1000);
    scan("11112222");
    expect(first.mock.calls).toEqual([["12345678"]]);
    expect(second.mock.calls).toEqual([["87654321"]]);
    rerender({ onScan: second, enabled: true });
    unmount();
    scan("33334444");
    expect(second).toHaveBeenCalledTimes(1);
  });
});
