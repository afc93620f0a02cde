import { renderHook } from "@testing-library/react";
import { useLatestRead } from "./useLatestRead";

/** A read that waits until the test lets it end, failing with its signal's reason once aborted. */
function heldRead() {
  let finish = () => {};
  let seen: AbortSignal | null = null;
  const read = (signal: AbortSignal) =>
    new Promise<void>((resolve, reject) => {
      seen = signal;
      finish = resolve;
      signal.addEventListener("abort", () => reject(signal.reason));
    });
  return { read, finish: () => finish(), signal: () => seen! };
}

describe("the latest read", () => {
  it("gives the earlier read up when a newer one starts, and the last one when the component goes", async () => {
    const { result, unmount } = renderHook(() => useLatestRead());
    const first = heldRead();
    const second = heldRead();
    const firstDone = result.current(first.read);
    const secondDone = result.current(second.read);
    expect(first.signal().aborted).toBe(true);
    expect(second.signal().aborted).toBe(false);
    await expect(firstDone).resolves.toBeUndefined();
    unmount();
    expect(second.signal().aborted).toBe(true);
    await expect(secondDone).resolves.toBeUndefined();
  });

  it("throws on what a read that was not given up fails with", async () => {
    const { result } = renderHook(() => useLatestRead());
    await expect(result.current(() => Promise.reject(new Error("disk full")))).rejects.toThrow("disk full");
    const read = heldRead();
    const done = result.current(read.read);
    read.finish();
    await expect(done).resolves.toBeUndefined();
  });
});
