// What happens once a sale's receipt choice is closed: the hand-off back to a
// repair intake that sent its payment here, and the short countdown to the
// staff screen lock so that the next person at the till signs in again.
import { getDeviceScreenLockSync, resolveScreenLockConfig, type DeviceScreenLock } from "../settings/deviceScreenLock";
import type { ShopSettings } from "../settings/settingsKeys";
import { readStoredJson, writeStored } from "../shared/storage";

export const INTAKE_HANDOFF_KEY = "halvorine-repair-intake-after-payment";

export interface IntakeHandoff {
  repairId: string;
  ticketNumber?: string | null;
  intent?: string | null;
  paymentDone?: boolean;
  [extra: string]: unknown;
}

/** A repair intake waiting for this payment, when one handed over to the till. */
export function readIntakeHandoff(): IntakeHandoff | null {
  const v = readStoredJson<IntakeHandoff>("session", INTAKE_HANDOFF_KEY);
  return v && typeof v === "object" && typeof v.repairId === "string" && v.repairId !== "" ? v : null;
}

/** Tells the repairs page that the payment it handed over was taken. */
export function markIntakeHandoffPaid(handoff: IntakeHandoff): void {
  writeStored("session", INTAKE_HANDOFF_KEY, JSON.stringify({ ...handoff, paymentDone: true }));
}

/** Seconds from a completed sale to the screen lock under this device's lock settings (0 = none). */
export function afterSaleLockSeconds(
  settings: ShopSettings | null | undefined,
  override: DeviceScreenLock = getDeviceScreenLockSync(),
): number {
  const seconds = Math.floor(Number(resolveScreenLockConfig(settings, override).screen_lock_after_sale_seconds) || 0);
  return seconds > 0 ? seconds : 0;
}

/** Any of these from the user means someone is still at the till. */
const STAY_EVENTS = ["click", "keydown", "touchstart", "mousedown"] as const;

export interface AfterSaleLockOptions {
  seconds: number;
  /** Arms the screen lock; answers the function that disarms it. */
  scheduleLock: (ms: number) => () => void;
  /** The seconds left, first with the full count, then once a second. */
  onTick: (remaining: number) => void;
  /** The countdown is over: run out, or cancelled. */
  onEnd: () => void;
  target?: EventTarget;
}

/**
 * Arms the lock and counts down to it. Any press or key cancels both. The
 * listeners catch events on their way down, so the press that finished the
 * sale, already past that point, does not cancel its own countdown.
 */
export function startAfterSaleLock(opts: AfterSaleLockOptions): () => void {
  const target = opts.target ?? window;
  const disarm = opts.scheduleLock(opts.seconds * 1000);
  let remaining = opts.seconds;
  let over = false;
  const stop = () => {
    if (over) return false;
    over = true;
    clearInterval(timer);
    for (const type of STAY_EVENTS) target.removeEventListener(type, cancel, true);
    opts.onEnd();
    return true;
  };
  const cancel = () => {
    if (stop()) disarm();
  };
  const timer = setInterval(() => {
    remaining -= 1;
    opts.onTick(Math.max(0, remaining));
    if (remaining <= 0) stop();
  }, 1000);
  for (const type of STAY_EVENTS) target.addEventListener(type, cancel, true);
  opts.onTick(remaining);
  return cancel;
}
