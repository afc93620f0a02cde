// "Secure Your App": the offer to set a device PIN after sign-in.
import { useEffect, useState } from "react";
import { isDesktopShell } from "../bridge/edition";
import { APP_PIN_CHANGED_EVENT, markPinPromptSeen, setAppPin } from "../auth/appPin";

const SAVE_BOUND_MS = 10_000;
const digits = (v: string) => v.replace(/\D/g, "").slice(0, 8);

export function PinOffer({ userId, onDone, onPinSet }: { userId: string; onDone: () => void; onPinSet: () => void }) {
  const [pin, setPin] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const keypad = isDesktopShell();
  const [stage, setStage] = useState<"pin" | "confirm">("pin");

  const press = (key: string) => {
    setError(null);
    const update = stage === "pin" ? setPin : setConfirm;
    if (key === "back") update((v) => v.slice(0, -1));
    else if (key === "next") {
      if (stage === "pin") {
        if (!/^\d{4,8}$/.test(pin)) setError("PIN must be 4–8 digits.");
        else setStage("confirm");
      } else void save();
    } else update((v) => digits(v + key));
  };

  useEffect(() => {
    if (!keypad) return;
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) press(e.key);
      else if (e.key === "Backspace") press("back");
      else if (e.key === "Enter") press("next");
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });

  const save = async () => {
    if (!/^\d{4,8}$/.test(pin)) return setError("PIN must be 4–8 digits.");
    if (pin !== confirm) return setError("PINs do not match.");
    setSaving(true);
    try {
      const result = await Promise.race([
        setAppPin(pin, userId),
        new Promise<never>((_, reject) => setTimeout(() => reject(new Error("timeout")), SAVE_BOUND_MS)),
      ]);
      if (!result.success) {
        setError(result.error || "Failed to set PIN.");
        return;
      }
      onPinSet();
      markPinPromptSeen(userId);
      window.dispatchEvent(new CustomEvent(APP_PIN_CHANGED_EVENT));
      onDone();
    } catch {
      setError("Timed out. Try again.");
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="lock-screen" role="dialog" aria-modal="true" aria-label="Secure Your App" data-testid="pin-offer">
      <form
        className="lock-card"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2>Secure Your App</h2>
        <p>Set a device PIN to protect your shop data. You'll be asked for it whenever the app opens or resumes.</p>
        {keypad ? (
          <>
            <p>{stage === "pin" ? "PIN (4–8 digits)" : "Confirm PIN"}</p>
            <div className="pin-dots" aria-label="PIN entered">
              {Array.from({ length: Math.max(4, (stage === "pin" ? pin : confirm).length) }, (_, i) => (
                <span key={i} className={i < (stage === "pin" ? pin : confirm).length ? "dot filled" : "dot"} />
              ))}
            </div>
            <div className="keypad">
              {["1", "2", "3", "4", "5", "6", "7", "8", "9"].map((d) => (
                <button type="button" key={d} onClick={() => press(d)}>
                  {d}
                </button>
              ))}
              <button type="button" onClick={() => press("back")} aria-label="Delete">
                ⌫
              </button>
              <button type="button" onClick={() => press("0")}>
                0
              </button>
              <button type="button" className="keypad-word" onClick={() => press("next")} disabled={saving}>
                {stage === "pin" ? "Next" : "Confirm"}
              </button>
            </div>
          </>
        ) : (
          <>
            <label>
              PIN (4–8 digits)
              <input type="password" inputMode="numeric" autoComplete="off" value={pin} onChange={(e) => setPin(digits(e.target.value))} />
            </label>
            <label>
              Confirm PIN
              <input
                type="password"
                inputMode="numeric"
                autoComplete="off"
                value={confirm}
                onChange={(e) => setConfirm(digits(e.target.value))}
              />
            </label>
          </>
        )}
        {error && <p className="form-error">{error}</p>}
        {!keypad && (
          <button type="submit" disabled={saving}>
            Set App PIN
          </button>
        )}
        <button
          type="button"
          className="link-button"
          onClick={() => {
            markPinPromptSeen(userId);
            onDone();
          }}
        >
          Skip for Now
        </button>
      </form>
    </div>
  );
}
