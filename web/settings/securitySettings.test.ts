import { afterEach, describe, expect, it, vi } from "vitest";
import { verifyAppPin } from "../auth/appPin";
import { getDeviceScreenLockSync, saveDeviceScreenLock } from "./deviceScreenLock";
import {
  followShopTimer,
  hasAppPin,
  removeAppPin,
  roleMatrixFromConfig,
  saveDevicePreference,
  setOrChangeAppPin,
  toggleRole,
} from "./securitySettings";

const USER = "user-1";
afterEach(() => localStorage.clear());

describe("the app PIN on this device", () => {
  it("changes and removes the PIN only with the current one", async () => {
    const changed = vi.fn();
    window.addEventListener("app-pin-changed", changed);
    expect(await setOrChangeAppPin(USER, "1234", "1234")).toEqual({ ok: true, value: "App PIN updated successfully." });

    expect(await setOrChangeAppPin(USER, "5678", "5678", "9999")).toEqual({ ok: false, error: "Current PIN is incorrect." });
    expect((await verifyAppPin("1234", USER)).valid).toBe(true);
    expect(await removeAppPin(USER, "0000")).toEqual({ ok: false, error: "Current PIN is incorrect." });
    expect(await hasAppPin(USER)).toBe(true);

    expect((await setOrChangeAppPin(USER, "567890", "567890", "1234")).ok).toBe(true);
    expect(await removeAppPin(USER, "567890")).toEqual({ ok: true, value: "App PIN removed." });
    expect(await hasAppPin(USER)).toBe(false);
    expect(changed).toHaveBeenCalledTimes(3);
    window.removeEventListener("app-pin-changed", changed);
  });

  it.each([
    ["123", "123", "PIN must be 4–8 digits."],
    ["12345", "12346", "PINs do not match."],
  ])("refuses %s confirmed as %s", async (pin, confirm, message) => {
    expect(await setOrChangeAppPin(USER, pin, confirm)).toEqual({ ok: false, error: message });
    expect(await hasAppPin(USER)).toBe(false);
  });
});

describe("the role access matrix", () => {
  it("starts from the stored lists and the defaults for missing keys", () => {
    const matrix = roleMatrixFromConfig({ pos: ["director"] });
    expect(matrix.pos).toEqual(["director"]);
    expect(matrix.stats).toEqual(["admin", "director"]);
    expect(matrix["pos:add_inventory_from_scan"]).toEqual(["manager", "admin", "director"]);
    expect(matrix.repairs).toEqual(["sales", "technician", "manager", "admin", "director"]);
    expect(toggleRole(matrix, "stats", "admin").stats).toEqual(["director"]);
  });
});

describe("this device's screen lock", () => {
  it.each([
    [5, 10],
    [2, 2],
  ])("a custom timer of %i follows the shop's change from 5 to 10 only when it matched: %i", (own, after) => {
    saveDeviceScreenLock({ mode: "custom", screen_lock_timeout_minutes: own });
    followShopTimer(5, 10);
    expect(getDeviceScreenLockSync().screen_lock_timeout_minutes).toBe(after);
  });

  it("following the shop stores the plain record; a return page that follows the shop is stored as none", () => {
    expect(saveDevicePreference({ mode: "custom", screen_lock_return_page: "__shop__", screen_lock_timeout_minutes: 0 })).toBe(
      "Screen-lock settings saved for this device only.",
    );
    expect(getDeviceScreenLockSync()).toMatchObject({ mode: "custom", screen_lock_return_page: null, screen_lock_timeout_minutes: 0 });
    expect(saveDevicePreference({ mode: "global", screen_lock_timeout_minutes: 0 })).toBe(
      "This device will follow shop screen-lock settings.",
    );
    expect(getDeviceScreenLockSync()).toMatchObject({ mode: "global" });
    expect(getDeviceScreenLockSync()).not.toHaveProperty("screen_lock_timeout_minutes");
  });
});
