import { act, fireEvent, render, screen } from "@testing-library/react";
import { beginAppBusy, isAppBusy, resetAppBusy } from "../shared/appBusy";
import { relockSkipReason, type ReturnMoment } from "./appLockRules";
import { AppLockScreen } from "./AppLockScreen";
import { getAppPinLength, isAppUnlockValid, setAppPin, verifyAppPin, hashAppPin } from "../auth/appPin";
import { resetInstallPrefixCache } from "../auth/installPrefix";

const T = 10_000_000;

describe("re-lock when the app comes back", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T);
    resetAppBusy();
  });
  afterEach(() => vi.useRealTimers());

  // hidden for, unlocked ago, busy, staff PIN pending -> locks?
  it.each<[number, number, "idle" | "saving" | "save ended 5 min ago", boolean, boolean]>([
    [2_000, 600_000, "idle", false, false],
    [10_000, 600_000, "idle", false, true],
    [10_000, 30_000, "idle", false, false],
    [10_000, 61_000, "idle", false, true],
    [10_000, 600_000, "saving", false, false],
    [10_000, 600_000, "save ended 5 min ago", false, true],
    [10_000, 600_000, "idle", true, false],
    [120_000, 600_000, "saving", true, false],
  ])("hidden %d ms, unlocked %d ms ago, %s, staff PIN pending %s → lock %s", (hiddenMs, sinceUnlock, busy, pending, locks) => {
    if (busy === "saving") beginAppBusy();
    if (busy === "save ended 5 min ago") {
      vi.setSystemTime(T - 301_000);
      beginAppBusy();
      vi.setSystemTime(T);
    }
    const moment: ReturnMoment = {
      now: Date.now(),
      hasPin: true,
      verifyStartedAt: 0,
      lastUnlockAt: T - sinceUnlock,
      staffPinPending: pending,
      permissionRequestAt: 0,
      busy: isAppBusy(),
      keyboardOpen: false,
      isLocked: false,
      lockShownAt: 0,
      hiddenAt: T - hiddenMs,
    };
    expect(relockSkipReason(moment) === null).toBe(locks);
  });

  it.each<[Partial<ReturnMoment>, string]>([
    [{ hasPin: false }, "no PIN"],
    [{ verifyStartedAt: T - 1_000 }, "verify in flight"],
    [{ permissionRequestAt: T - 4_000 }, "permission dialog grace period"],
    [{ keyboardOpen: true }, "soft keyboard open"],
    [{ isLocked: true }, "already locked"],
    [{ lockShownAt: T - 1_000 }, "lock screen recently shown"],
  ])("skips with %j", (moment, reason) => {
    const base: ReturnMoment = {
      now: T,
      hasPin: true,
      verifyStartedAt: 0,
      lastUnlockAt: 0,
      staffPinPending: false,
      permissionRequestAt: 0,
      busy: false,
      keyboardOpen: false,
      isLocked: false,
      lockShownAt: 0,
      hiddenAt: T - 60_000,
    };
    expect(relockSkipReason({ ...base, ...moment })).toBe(reason);
  });
});

describe("app PIN store", () => {
  beforeEach(() => {
    localStorage.clear();
    resetInstallPrefixCache();
  });

  it("hashes without the page's digest and keeps the length for 4 to 8 digits", async () => {
    const subtle = globalThis.crypto?.subtle;
    Object.defineProperty(globalThis.crypto, "subtle", { configurable: true, value: undefined });
    try {
      for (const pin of ["7510", "24680", "13579246"]) {
        expect((await setAppPin(pin, "u1")).success).toBe(true);
        expect(getAppPinLength("u1")).toBe(pin.length);
        expect(await verifyAppPin(pin, "u1")).toEqual({ valid: true });
        expect((await verifyAppPin("0000", "u1")).valid).toBe(false);
      }
      expect(hashAppPin("7510")).toMatch(/^[0-9a-f]{64}$/);
    } finally {
      Object.defineProperty(globalThis.crypto, "subtle", { configurable: true, value: subtle });
    }
    expect((await setAppPin("123", "u1")).success).toBe(false);
  });
});

describe("app lock screen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    resetInstallPrefixCache();
  });
  afterEach(() => vi.useRealTimers());

  async function renderLock(pin: string) {
    await setAppPin(pin, "u1");
    const onUnlock = vi.fn();
    let waitUntil = 0;
    render(
      <AppLockScreen
        pinLength={getAppPinLength("u1")}
        verify={(p) => verifyAppPin(p, "u1")}
        onUnlock={onUnlock}
        onSignOut={vi.fn()}
        waitUntil={0}
        onStartWait={() => (waitUntil = Date.now() + 300_000)}
      />,
    );
    return { onUnlock, waitUntil: () => waitUntil };
  }

  const press = async (keys: string) => {
    for (const k of keys) {
      await act(async () => {
        fireEvent.click(screen.getByRole("button", { name: k === "✓" ? "Confirm" : k }));
      });
    }
  };

  it.each(["7510", "246810"])("unlocks with the PIN %s without pressing ✓", async (pin) => {
    const { onUnlock } = await renderLock(pin);
    await press(pin);
    expect(onUnlock).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(/Attempt/)).toBeNull();
  });

  it("shows the five-failures view, resets on Try PIN again, and unlocks only when the wait ends", async () => {
    const { onUnlock } = await renderLock("7510");
    for (let i = 1; i <= 5; i++) {
      await press("1111");
      if (i < 5) expect(screen.getByText("Incorrect PIN")).toBeInTheDocument();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(800);
      });
      if (i < 5) expect(screen.getByText(`Attempt ${i} of 5`)).toBeInTheDocument();
    }
    expect(screen.getByText("You have entered the wrong PIN 5 times.")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Try PIN again"));
    expect(screen.getByText("Enter your app PIN to continue")).toBeInTheDocument();

    for (let i = 0; i < 5; i++) {
      await press("2222");
      await act(async () => {
        await vi.advanceTimersByTimeAsync(800);
      });
    }
    fireEvent.click(screen.getByText("Wait 5 minutes to unlock"));
    expect(screen.getByText("Unlocking in 5:00")).toBeInTheDocument();
    expect(isAppUnlockValid()).toBe(false); // a status check during the wait lets nobody in
    await act(async () => {
      await vi.advanceTimersByTimeAsync(298_000);
    });
    expect(screen.getByText("Unlocking in 0:02")).toBeInTheDocument();
    expect(onUnlock).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000);
    });
    expect(onUnlock).toHaveBeenCalled();
  }, 20_000);
});
