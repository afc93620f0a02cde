import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enqueueLabelPrintJob, enqueueReceiptPrintJob, waitForPrintQueueIdle } from "./printQueue";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const after = (ms: number, value?: unknown) => new Promise((r) => setTimeout(() => r(value), ms));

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
