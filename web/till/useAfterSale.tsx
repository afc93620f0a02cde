// The till's steps after a sale: reset for the next customer, the prompts that
// follow a sale, then either back to the repair intake that sent the payment
// here or the countdown to the staff screen lock.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { isStaffSessionPersistent } from "../settings/deviceScreenLock";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { useSettings } from "../settings/SettingsProvider";
import { afterSaleLockSeconds, markIntakeHandoffPaid, readIntakeHandoff, startAfterSaleLock } from "./afterSale";
import type { CompletedSale } from "../sale/sale";

/**
 * A question asked after a sale, one after another in the order given (an order
 * e-mail, a repair's new status, whether an ordered item was collected). It
 * resolves once the operator has answered it or it has nothing to ask.
 */
export type PostSalePrompt = (sale: CompletedSale) => Promise<void>;

export interface AfterSaleOptions {
  /** Empties the basket and checkout for the next customer. */
  reset: () => void;
  prompts?: PostSalePrompt[];
  /** While any dialog of the till is open no lock is pending. */
  dialogOpen: boolean;
}

export interface AfterSale {
  finish: (sale: CompletedSale | null) => void;
  /** Seconds to the screen lock while the countdown runs, else null. */
  lockIn: number | null;
  cancelLock: () => void;
}

export function useAfterSale({ reset, prompts = [], dialogOpen }: AfterSaleOptions): AfterSale {
  const { scheduleLock, cancelScheduledLock, applies } = useScreenLock();
  const { settings } = useSettings();
  const navigate = useNavigate();
  const [lockIn, setLockIn] = useState<number | null>(null);
  const countdown = useRef<(() => void) | null>(null);
  const live = useRef({ reset, prompts, settings, applies, scheduleLock, navigate });
  live.current = { reset, prompts, settings, applies, scheduleLock, navigate };

  const cancelLock = useCallback(() => {
    countdown.current?.();
    countdown.current = null;
    cancelScheduledLock();
  }, [cancelScheduledLock]);

  const finish = useCallback(
    (sale: CompletedSale | null) => {
      const now = live.current;
      now.reset();
      const handoff = readIntakeHandoff();
      if (handoff) cancelLock();
      void (async () => {
        if (sale) {
          for (const prompt of now.prompts) {
            try {
              await prompt(sale);
            } catch (error) {
              console.warn("[POS] Post-sale prompt failed:", error);
            }
          }
        }
        if (handoff) {
          markIntakeHandoffPaid(handoff);
          cancelLock();
          live.current.navigate("/repairs");
          return;
        }
        const seconds = afterSaleLockSeconds(live.current.settings);
        // Only a countdown to a lock that will really happen is shown.
        if (seconds <= 0 || !live.current.applies || isStaffSessionPersistent()) return;
        cancelLock();
        countdown.current = startAfterSaleLock({
          seconds,
          scheduleLock: live.current.scheduleLock,
          onTick: setLockIn,
          onEnd: () => {
            countdown.current = null;
            setLockIn(null);
          },
        });
      })();
    },
    [cancelLock],
  );

  useEffect(() => {
    if (dialogOpen) cancelLock();
  }, [dialogOpen, cancelLock]);

  // Leaving the till ends its countdown.
  useEffect(() => () => countdown.current?.(), []);

  return { finish, lockIn, cancelLock };
}

export function AfterSaleLockBanner({ seconds, onStay }: { seconds: number | null; onStay: () => void }) {
  if (seconds === null) return null;
  return (
    <div className="till-lock-banner" role="status" data-testid="till-lock-banner">
      <span>
        Screen will lock in {seconds} {seconds === 1 ? "second" : "seconds"}
      </span>
      <button type="button" onClick={onStay}>
        Stay logged in
      </button>
    </div>
  );
}
