// Settings → Security → "App PIN": set, change or remove the PIN this device asks for when the app opens.
import { useEffect, useId, useState } from "react";
import type { Result } from "../../shared/result";
import { cleanPinEntry } from "../refundPin";
import { hasAppPin, removeAppPin, setOrChangeAppPin } from "../securitySettings";
import { Section } from "./fields";
import { pageMessage, type PageMessage } from "./useSettingsForm";

function PinInput({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="password"
        inputMode="numeric"
        autoComplete="off"
        value={value}
        onChange={(e) => onChange(cleanPinEntry(e.target.value))}
      />
    </div>
  );
}

export function AppPinBlock({ userId, show }: { userId: string; show: (m: PageMessage) => void }) {
  const [status, setStatus] = useState<boolean | null>(null);
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  useEffect(() => {
    void hasAppPin(userId).then(setStatus);
  }, [userId]);
  const done = (r: Result<string>) => {
    show(pageMessage(r));
    if (!r.ok) return;
    setCurrent("");
    setNext("");
    setConfirm("");
    void hasAppPin(userId).then(setStatus);
  };
  return (
    <Section id="settings-sec-app-pin" title="App PIN">
      <p>Require a PIN whenever the app opens or resumes. This protects your shop data on shared devices.</p>
      {status === null && <p>Checking…</p>}
      {status === false && (
        <>
          <PinInput label="Set App PIN (4–8 digits)" value={next} onChange={setNext} />
          <PinInput label="Confirm PIN" value={confirm} onChange={setConfirm} />
          <button type="button" disabled={next.length < 4} onClick={async () => done(await setOrChangeAppPin(userId, next, confirm))}>
            Set App PIN
          </button>
        </>
      )}
      {status === true && (
        <>
          <p>App PIN is active</p>
          <PinInput label="Current PIN" value={current} onChange={setCurrent} />
          <PinInput label="New PIN (4–8 digits)" value={next} onChange={setNext} />
          <PinInput label="Confirm new PIN" value={confirm} onChange={setConfirm} />
          <button
            type="button"
            disabled={current.length < 4 || next.length < 4}
            onClick={async () => done(await setOrChangeAppPin(userId, next, confirm, current))}
          >
            Change PIN
          </button>
          <button
            type="button"
            disabled={current.length < 4}
            title="Enter the current PIN first"
            onClick={async () => {
              if (!window.confirm("Remove the app PIN? Anyone with device access will be able to open the app without a PIN.")) return;
              done(await removeAppPin(userId, current));
            }}
          >
            Remove PIN
          </button>
        </>
      )}
    </Section>
  );
}
