// The staff lock screen: the PIN pad, staff without PIN, and the "no staff" help.
import { useCallback, useEffect, useRef, useState } from "react";
import { verifyStaffPinAgainstList, verifyStaffPinNative, type PinStaff } from "./staffPin";

type Member = { id: string; first_name: string; last_name: string; role: string };

interface Props {
  staff: PinStaff[];
  loading: boolean;
  shopId: string | null;
  roleChoice: boolean;
  onUnlock: (member: Member) => void;
  onChoose: (path: string) => void;
  onRetry: () => void;
  onOpenSettings: () => void;
  onContinue: () => void;
  onSignOut: () => void;
}

const PIN_LENGTH = 4;
const MAX_DIGITS = 6;

export function StaffLockScreen(props: Props) {
  const { staff, loading, roleChoice } = props;
  return (
    <div className="lock-screen" role="dialog" aria-modal="true" aria-label="Staff lock" data-testid="staff-lock">
      <div className="lock-card">
        {roleChoice ? (
          <>
            <h2>Screen Locked</h2>
            <p>Your previous page is not accessible with this role. Choose where to go:</p>
            <div className="lock-actions">
              <button onClick={() => props.onChoose("/pos")}>POS</button>
              <button onClick={() => props.onChoose("/repairs")}>Repairs</button>
              <button onClick={() => props.onChoose("/dashboard")}>Dashboard</button>
            </div>
          </>
        ) : staff.length === 0 && loading ? (
          <>
            <span className="spinner lock-spinner" aria-hidden="true" />
            <h2>Loading Staff...</h2>
            <p>Please wait while staff data loads.</p>
          </>
        ) : staff.length === 0 ? (
          <>
            <h2>Screen Locked</h2>
            <p>No staff found yet. Retry loading, open Settings to add staff, or continue to the dashboard.</p>
            <div className="lock-actions">
              <button onClick={props.onRetry}>Retry</button>
              <button onClick={props.onOpenSettings}>Open Settings</button>
              <button onClick={props.onContinue}>Continue to Dashboard</button>
            </div>
          </>
        ) : (
          <>
            <StaffPinPad staff={staff} shopId={props.shopId} onUnlock={props.onUnlock} />
            <button className="link-button" onClick={props.onSignOut}>
              Sign Out
            </button>
          </>
        )}
      </div>
    </div>
  );
}

export function StaffPinPad({ staff, shopId, onUnlock }: { staff: PinStaff[]; shopId: string | null; onUnlock: (m: Member) => void }) {
  const [pin, setPin] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [matched, setMatched] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [cleared, setCleared] = useState(false);
  const busy = useRef(false);
  const withPin = staff.filter((s) => !!s.pin_code_hash);
  const withoutPin = staff.filter((s) => !s.pin_code_hash);

  const check = useCallback(
    async (entry: string) => {
      if (busy.current) return;
      busy.current = true;
      // Checking a PIN against the staff's slow hashes takes a moment: say it was taken.
      setChecking(true);
      try {
        const result =
          withPin.length > 0
            ? await verifyStaffPinAgainstList(entry, withPin)
            : shopId
              ? await verifyStaffPinNative(entry, shopId)
              : { valid: false };
        if (result.valid && result.staff) {
          setMatched(`${result.staff.first_name} ${result.staff.last_name}`.trim());
          onUnlock(result.staff);
          return;
        }
        setMessage("error" in result && result.error ? "Unable to verify" : "Invalid PIN");
      } catch {
        setMessage("Unable to verify");
      } finally {
        busy.current = false;
        setChecking(false);
      }
      // The entry clears after 800 ms; the message stays until the next key, so it cannot be missed.
      setTimeout(() => {
        setPin("");
        setCleared(true);
      }, 800);
    },
    [withPin, shopId, onUnlock],
  );

  const press = useCallback(
    (key: string) => {
      if (matched || checking || (message && !cleared)) return;
      if (message) {
        setMessage(null);
        setCleared(false);
      }
      if (key === "clear") return setPin("");
      if (key === "back") return setPin((p) => p.slice(0, -1));
      setPin((p) => {
        if (p.length >= MAX_DIGITS) return p;
        const next = p + key;
        if (next.length === PIN_LENGTH) void check(next);
        return next;
      });
    },
    [check, message, matched, checking, cleared],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) press(e.key);
      else if (e.key === "Backspace") press("back");
      else if (e.key === "Escape") press("clear");
      else if (e.key !== "Enter") return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [press]);

  return (
    <div className="pin-pad">
      <h2>Enter staff PIN</h2>
      <p>{withPin.length > 0 ? "Enter your 4-digit staff PIN" : "No staff PINs configured"}</p>
      <div className="pin-dots" aria-label="PIN entered">
        {Array.from({ length: Math.max(PIN_LENGTH, pin.length) }, (_, i) => (
          <span key={i} className={i < pin.length ? "dot filled" : "dot"} />
        ))}
      </div>
      <p className="pin-message" role="status">
        {matched ?? (checking ? "Checking…" : message) ?? " "}
      </p>
      <div className="keypad">
        {["1", "2", "3", "4", "5", "6", "7", "8", "9"].map((d) => (
          <button key={d} onClick={() => press(d)}>
            {d}
          </button>
        ))}
        <button onClick={() => press("clear")}>Clear</button>
        <button onClick={() => press("0")}>0</button>
        <button onClick={() => press("back")} aria-label="Delete">
          ⌫
        </button>
      </div>
      {withoutPin.length > 0 && (
        <div className="staff-without-pin">
          <h3>Staff without PIN ({withoutPin.length})</h3>
          {withoutPin.map((s) => (
            <button key={s.id} onClick={() => onUnlock({ ...s, role: s.role || "sales" })}>
              {s.first_name} {s.last_name} · {s.role || "sales"}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
