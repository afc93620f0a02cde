import { beginAppBusy, endAppBusy, extendAppBusy, isAppBusy, resetAppBusy } from "../shared/appBusy";
import { goesToReturnPage, idleTimeoutMs, lockRefusal, timerZeroAction, type LockMoment, type LockSource } from "./screenLockRules";
import { resolveReturnPage, resolveScreenLockConfig } from "../settings/deviceScreenLock";

const T = 1_000_000;
const calm: LockMoment = {
  now: T,
  applies: true,
  persistentSession: false,
  busy: false,
  lastStaffUnlockAt: T - 60_000,
  lastPageChangeAt: T - 60_000,
  lastFocusAt: T - 60_000,
  lastVisibleAt: T - 60_000,
};

describe("staff lock decisions", () => {
  it.each<[string, LockSource, Partial<LockMoment>, string | null]>([
    ["a calm moment", "idle", {}, null],
    ["the lock does not apply", "manual", { applies: false }, "lock does not apply"],
    ["persistent session, idle", "idle", { persistentSession: true }, "persistent staff session"],
    ["persistent session, leaving the app", "page-hide", { persistentSession: true }, "persistent staff session"],
    ["persistent session, manual", "manual", { persistentSession: true }, null],
    ["busy with a save", "scheduled", { busy: true }, "app busy"],
    ["scheduled lock 2 s after a staff unlock", "scheduled", { lastStaffUnlockAt: T - 2_000 }, "unlock grace period"],
    ["scheduled lock 3 s after a staff unlock", "scheduled", { lastStaffUnlockAt: T - 3_000 }, null],
    ["1 s after a page change", "manual", { lastPageChangeAt: T - 1_000 }, "page change grace period"],
    ["1 s after focus", "idle", { lastFocusAt: T - 1_000 }, "focus grace period"],
    ["1 s after focus, on resume", "resume", { lastFocusAt: T - 1_000 }, null],
    ["4 s after becoming visible", "scheduled", { lastVisibleAt: T - 4_000 }, "visibility grace period"],
    ["4 s after becoming visible, idle", "idle", { lastVisibleAt: T - 4_000 }, null],
    ["1 s after becoming visible, idle", "idle", { lastVisibleAt: T - 1_000 }, "idle visibility grace period"],
  ])("%s", (_name, source, moment, refusal) => {
    expect(lockRefusal(source, { ...calm, ...moment })).toBe(refusal);
  });

  it.each([
    ["persistent session", { persistentSession: true }, "nothing"],
    ["during a save", { busy: true }, "restart-busy"],
    ["2 s after a save ended", { lastBusyEndAt: T - 2_000 }, "restart-busy"],
    ["2 s after a page change", { lastPageChangeAt: T - 2_000 }, "restart-page-change"],
    ["1 s after a staff unlock", { lastStaffUnlockAt: T - 1_000 }, "skip-unlock-grace"],
    ["otherwise", {}, "force-lock"],
  ])("at zero, %s", (_name, moment, action) => {
    expect(timerZeroAction({ ...calm, lastBusyEndAt: 0, ...moment })).toBe(action);
  });

  it.each([
    [true, 5, 300_000],
    [true, 0, 0],
    [false, 0, 60_000],
    [false, 15, 60_000],
  ])("idle timeout with keep-signed-in %s and %d minutes is %d ms", (keep, minutes, ms) => {
    expect(idleTimeoutMs(keep, minutes)).toBe(ms);
  });

  it.each<[LockSource, boolean]>([
    ["startup", false],
    ["no-staff", false],
    ["idle", true],
    ["scheduled", true],
    ["manual", true],
  ])("a %s lock goes to the after-unlock page: %s", (source, goes) => {
    expect(goesToReturnPage(source)).toBe(goes);
  });

  it("lets a device override win only in custom mode", () => {
    const shop = { screen_lock_timeout_minutes: 3, screen_lock_return_page: "" };
    expect(resolveScreenLockConfig(shop, { mode: "global", screen_lock_timeout_minutes: 9 }).screen_lock_timeout_minutes).toBe(3);
    expect(resolveScreenLockConfig(shop, { mode: "custom", screen_lock_timeout_minutes: 9 }).screen_lock_timeout_minutes).toBe(9);
    // A device value kept as text by an older version, which the type no longer allows.
    expect(resolveScreenLockConfig(shop, { mode: "custom", screen_lock_timeout_minutes: "9" as never }).screen_lock_timeout_minutes).toBe(
      3,
    );
    expect(resolveReturnPage(shop, { mode: "global" }, "/repairs")).toBeNull();
    expect(resolveReturnPage({}, { mode: "global" }, "/repairs")).toBe("/pos");
    expect(resolveReturnPage({}, { mode: "global" }, "/pos/")).toBeNull();
    expect(resolveReturnPage(shop, { mode: "custom", screen_lock_return_page: "/dashboard" }, "/pos")).toBe("/dashboard");
    expect(resolveReturnPage(shop, { mode: "custom", screen_lock_return_page: "__shop__" }, "/pos")).toBeNull();
  });
});

describe("app busy tracker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetAppBusy();
  });
  afterEach(() => vi.useRealTimers());

  it("stops counting a 6-minute save after 5 minutes unless extended", () => {
    beginAppBusy();
    vi.advanceTimersByTime(299_000);
    expect(isAppBusy()).toBe(true);
    vi.advanceTimersByTime(2_000);
    expect(isAppBusy()).toBe(false);

    beginAppBusy();
    vi.advanceTimersByTime(250_000);
    extendAppBusy();
    vi.advanceTimersByTime(100_000);
    expect(isAppBusy()).toBe(true);
  });

  it("keeps a 2.5 s tail after the last job ends", () => {
    beginAppBusy();
    beginAppBusy();
    endAppBusy();
    vi.advanceTimersByTime(10_000);
    expect(isAppBusy()).toBe(true);
    endAppBusy();
    vi.advanceTimersByTime(2_400);
    expect(isAppBusy()).toBe(true);
    vi.advanceTimersByTime(200);
    expect(isAppBusy()).toBe(false);
  });
});
