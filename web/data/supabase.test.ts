import { withNetworkTimeout } from "./supabase";

const answerAfter = <T>(ms: number, value: T) => new Promise<T>((r) => setTimeout(() => r(value), ms));

describe("withNetworkTimeout", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [1400, "ok"],
    [1600, "network_timeout"],
  ])("a call answering after %i ms gives %s", async (ms, outcome) => {
    const guarded = withNetworkTimeout(answerAfter(ms, "ok")).catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await guarded).toBe(outcome);
  });

  it("passes the call's own failure through and honours a custom message", async () => {
    await expect(withNetworkTimeout(Promise.reject(new Error("boom")))).rejects.toThrow("boom");
    const slow = withNetworkTimeout(answerAfter(5000, 1), 4000, "slow").catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(4000);
    expect(await slow).toBe("slow");
  });
});
