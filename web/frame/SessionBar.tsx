// The session bar: the toast slot, the staff badge with the idle countdown, and the clock.
import { useEffect, useState } from "react";
import { useCurrentStaff } from "../auth/currentStaff";
import { useIdleRemaining, useScreenLock } from "../locks/ScreenLockProvider";
import { usePosChromeToast } from "./FrameProviders";
import { SyncMark } from "./SyncMark";

function idleText(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, "0")}`;
}

export function StaffBadge() {
  const { staff, clearStaff } = useCurrentStaff();
  const screenLock = useScreenLock();
  const remaining = useIdleRemaining();
  if (!staff) {
    // The people who run the platform work without a staff member: no lock is theirs to open.
    if (!screenLock.applies) return null;
    return (
      <button className="staff-badge" onClick={() => screenLock.lock("manual")}>
        {" "}
        Staff sign in
      </button>
    );
  }
  const urgent = remaining !== null && remaining < 30_000;
  return (
    <div className={`staff-badge${urgent ? " urgent" : ""}`} data-testid="staff-badge">
      <span className="staff-name">{staff.name}</span>
      {screenLock.idleTimeout > 0 && remaining !== null && (
        <>
          <span aria-hidden="true">·</span>
          <span className="idle-timer" aria-label="Time until the screen locks">
            <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
              <circle cx="6" cy="6.5" r="4.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
              <path d="M6 4v2.7l1.6 1" fill="none" stroke="currentColor" strokeWidth="1.4" />
            </svg>{" "}
            {idleText(remaining)}
          </span>
        </>
      )}
      <button
        title="Sign out staff session"
        onClick={() => {
          clearStaff();
          screenLock.lock("manual");
        }}
      >
        {" "}
        Sign out
      </button>
    </div>
  );
}

function Clock() {
  const [now, setNow] = useState<Date | null>(null);
  useEffect(() => {
    setNow(new Date());
    const t = setInterval(() => setNow(new Date()), 1_000);
    return () => clearInterval(t);
  }, []);
  if (!now) return null;
  return (
    <div className="clock">
      <div>{now.toLocaleDateString("en-GB", { weekday: "short", day: "numeric", month: "short", year: "numeric" })}</div>
      <div>{now.toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false })}</div>
    </div>
  );
}

export function SessionBar() {
  const { toast } = usePosChromeToast();
  return (
    <div className="session-bar">
      <div className="toast-slot">{toast}</div>
      <SyncMark />
      <StaffBadge />
      <Clock />
    </div>
  );
}
