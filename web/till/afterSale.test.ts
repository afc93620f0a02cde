import { saveDeviceScreenLock } from "../settings/deviceScreenLock";
import { INTAKE_HANDOFF_KEY, afterSaleLockSeconds, markIntakeHandoffPaid, readIntakeHandoff, startAfterSaleLock } from "./afterSale";

describe("the countdown to the screen lock after a sale", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function start(seconds: number) {
    const disarm = vi.fn();
    const scheduleLock = vi.fn(() => disarm);
    const ticks: number[] = [];
    const onEnd = vi.fn();
    const cancel = startAfterSaleLock({ seconds, scheduleLock, onTick: (n) => ticks.push(n), onEnd });
    return { disarm, scheduleLock, ticks, onEnd, cancel };
  }

  it("arms the lock for the whole time and counts down once a second to nothing", () => {
    const run = start(3);
    expect(run.scheduleLock).toHaveBeenCalledWith(3000);
    vi.advanceTimersByTime(3000);
    expect(run.ticks).toEqual([3, 2, 1, 0]);
    expect(run.onEnd).toHaveBeenCalledTimes(1);
    // The lock itself was left armed; a press after the count is over changes nothing.
    window.dispatchEvent(new MouseEvent("click"));
    expect(run.disarm).not.toHaveBeenCalled();
    vi.advanceTimersByTime(5000);
    expect(run.ticks).toHaveLength(4);
  });

  it.each(["click", "keydown", "touchstart", "mousedown"])("stops the count and disarms the lock on a %s", (type) => {
    const run = start(10);
    vi.advanceTimersByTime(2000);
    document.body.dispatchEvent(new Event(type, { bubbles: true }));
    expect(run.disarm).toHaveBeenCalledTimes(1);
    expect(run.onEnd).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10_000);
    expect(run.ticks).toEqual([10, 9, 8]);
    run.cancel();
    expect(run.disarm).toHaveBeenCalledTimes(1);
  });
});

describe("the lock time and the repair intake hand-off", () => {
  afterEach(() => {
    localStorage.clear();
    sessionStorage.clear();
  });

  it("reads the shop's seconds unless this device has its own, and never below 0", () => {
    expect(afterSaleLockSeconds({ screen_lock_after_sale_seconds: 15 })).toBe(15);
    saveDeviceScreenLock({ mode: "custom", screen_lock_after_sale_seconds: 0 });
    expect(afterSaleLockSeconds({ screen_lock_after_sale_seconds: 15 })).toBe(0);
    saveDeviceScreenLock({ mode: "custom", screen_lock_after_sale_seconds: -4 });
    expect(afterSaleLockSeconds(null)).toBe(0);
  });

  it("marks a waiting hand-off as paid and keeps what the repairs page put there", () => {
    expect(readIntakeHandoff()).toBeNull();
    sessionStorage.setItem(INTAKE_HANDOFF_KEY, JSON.stringify({ repairId: "", ticketNumber: "TKT-1" }));
    expect(readIntakeHandoff()).toBeNull();
    sessionStorage.setItem(INTAKE_HANDOFF_KEY, JSON.stringify({ repairId: "r-1", ticketNumber: "TKT-1", intent: "intake" }));
    const handoff = readIntakeHandoff();
    expect(handoff).toMatchObject({ repairId: "r-1" });
    markIntakeHandoffPaid(handoff!);
    expect(JSON.parse(sessionStorage.getItem(INTAKE_HANDOFF_KEY)!)).toEqual({
      repairId: "r-1",
      ticketNumber: "TKT-1",
      intent: "intake",
      paymentDone: true,
    });
  });
});
