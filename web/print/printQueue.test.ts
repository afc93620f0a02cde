import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enqueueLabelPrintJob, enqueueReceiptPrintJob, waitForPrintQueueIdle, withTimeout } from "./printQueue";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const after = (ms: number, value?: unknown) => new Promise((r) => setTimeout(() => r(value), ms));

describe("withTimeout", () => {
  it("settles as the promise does, or rejects with the message when it is late", async () => {
    const fast = withTimeout(after(10, "ok"), 100, "late");
    const slow = withTimeout(after(200, "ok"), 100, "late");
    const slowOutcome = expect(slow).rejects.toThrow("late");
    await vi.advanceTimersByTimeAsync(200);
    await expect(fast).resolves.toBe("ok");
    await slowOutcome;
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("waitForPrintQueueIdle", () => {
  it("waits for both chains and the settle time, and gives up at the deadline", async () => {
    void enqueueReceiptPrintJob(() => after(1_000));
    void enqueueLabelPrintJob(() => after(3_000));
    const done = vi.fn();
    void waitForPrintQueueIdle(8_000, 200).then(done);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(250);
    expect(done).toHaveBeenCalled();

    void enqueueReceiptPrintJob(() => after(60_000));
    const capped = vi.fn();
    void waitForPrintQueueIdle(8_000, 200).then(capped);
    await vi.advanceTimersByTimeAsync(8_000);
    expect(capped).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000);
  });
});
