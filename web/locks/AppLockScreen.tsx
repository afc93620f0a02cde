// The app lock screen: PIN keypad, the five-failures view and the five-minute wait.
import { useCallback, useEffect, useRef, useState } from "react";
import { autoCheckAt, entryOutcome, MAX_ATTEMPTS, waitCountdownText } from "./appLockRules";

interface Props {
  pinLength: number | null;
  verify: (pin: string) => Promise<{ valid: boolean; error?: string }>;
  onUnlock: () => void;
  onSignOut: () => void;
  /** A wait already running (ms since epoch), or 0. */
  waitUntil: number;
  onStartWait: () => number;
}

const MAX_DIGITS = 8;

export function AppLockScreen({ pinLength, verify, onUnlock, onSignOut, waitUntil, onStartWait }: Props) {
  const [entry, setEntry] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [attempts, setAttempts] = useState(0);
  const [view, setView] = useState<"pin" | "failures" | "wait">(waitUntil > Date.now() ? "wait" : "pin");
  const [waitEnd, setWaitEnd] = useState(waitUntil);
  const [now, setNow] = useState(Date.now());
  const checking = useRef(false);
  const autoAt = autoCheckAt(pinLength);

  const check = useCallback(
    async (pin: string) => {
      if (checking.current) return;
      if (pin.length < 4) {
        setMessage("Enter your PIN");
        return;
      }
      checking.current = true;
      try {
        const result = await verify(pin);
        if (result.error === "Not logged in") {
          setMessage("Not logged in");
          return;
        }
        if (result.error) throw new Error(result.error);
        const outcome = entryOutcome(result.valid, pin.length, attempts);
        if (outcome.kind === "unlock") {
          onUnlock();
          return;
        }
        if (outcome.kind === "wrong") {
          setAttempts(outcome.attempts);
          setMessage("Incorrect PIN");
          if (outcome.fiveFailures) setView("failures");
        }
      } catch {
        setMessage("Unable to verify. Try again.");
      } finally {
        checking.current = false;
      }
      setTimeout(() => {
        setEntry("");
        setMessage(null);
      }, 800);
    },
    [attempts, onUnlock, verify],
  );

  const press = useCallback(
    (key: string) => {
      if (view !== "pin" || message) return;
      if (key === "back") return setEntry((e) => e.slice(0, -1));
      if (key === "ok") return void check(entry);
      setEntry((e) => {
        if (e.length >= MAX_DIGITS) return e;
        const next = e + key;
        if (next.length === autoAt) void check(next);
        return next;
      });
    },
    [autoAt, check, entry, message, view],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) press(e.key);
      else if (e.key === "Backspace") press("back");
      else if (e.key === "Enter") press("ok");
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [press]);

  // The wait ends by unlocking the app, and only then.
  useEffect(() => {
    if (view !== "wait") return;
    const tick = () => {
      const t = Date.now();
      setNow(t);
      if (t >= waitEnd) onUnlock();
    };
    tick();
    const timer = setInterval(tick, 1_000);
    return () => clearInterval(timer);
  }, [view, waitEnd, onUnlock]);

  return (
    <div className="lock-screen" role="dialog" aria-modal="true" aria-label="App Locked" data-testid="app-lock">
      <div className="lock-card">
        <h2>App Locked</h2>
        {view === "pin" && (
          <>
            <p>{attempts > 0 ? `Attempt ${attempts} of ${MAX_ATTEMPTS}` : "Enter your app PIN to continue"}</p>
            <div className="pin-dots" aria-label="PIN entered">
              {Array.from({ length: Math.max(4, entry.length) }, (_, i) => (
                <span key={i} className={i < entry.length ? "dot filled" : "dot"} />
              ))}
            </div>
            <p className="pin-message" role="status">
              {message ?? " "}
            </p>
            <div className="keypad">
              {["1", "2", "3", "4", "5", "6", "7", "8", "9"].map((d) => (
                <button key={d} onClick={() => press(d)}>
                  {d}
                </button>
              ))}
              <button onClick={() => press("back")} aria-label="Delete">
                ⌫
              </button>
              <button onClick={() => press("0")}>0</button>
              <button onClick={() => press("ok")} aria-label="Confirm">
                ✓
              </button>
            </div>
          </>
        )}
        {view === "failures" && (
          <div className="five-failures">
            <p>You have entered the wrong PIN {MAX_ATTEMPTS} times.</p>
            <button onClick={onSignOut}>Sign out and sign back in</button>
            <p className="note">Signing out requires an internet connection to log back in.</p>
            <button
              onClick={() => {
                setAttempts(0);
                setView("pin");
              }}
            >
              Try PIN again
            </button>
            <button
              onClick={() => {
                setWaitEnd(onStartWait());
                setView("wait");
              }}
            >
              Wait 5 minutes to unlock
            </button>
          </div>
        )}
        {view === "wait" && (
          <div className="unlock-wait">
            <p>Unlocking in {waitCountdownText(waitEnd - now)}</p>
            <button onClick={() => setView(attempts >= MAX_ATTEMPTS ? "failures" : "pin")}>Back to PIN</button>
          </div>
        )}
        <button className="link-button" onClick={onSignOut}>
          Sign Out
        </button>
      </div>
    </div>
  );
}
