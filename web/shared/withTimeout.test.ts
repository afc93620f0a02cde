import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { withTimeout } from "./withTimeout";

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
