// The Account tab's two-factor block: its state, enrolment with a QR code, and removal.
import { useCallback, useEffect, useId, useState } from "react";
import QRCode from "qrcode";
import { confirmEnrolment, readTwoFactor, removeFactor, startEnrolment, type Enrolment, type TwoFactorState } from "../twoFactor";
import { said } from "../../shared/result";

export function TwoFactorBlock() {
  const [state, setState] = useState<TwoFactorState | null>(null);
  const [enrolment, setEnrolment] = useState<Enrolment | null>(null);
  const [qr, setQr] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [confirming, setConfirming] = useState(false);
  const codeId = useId();

  const load = useCallback(async () => {
    try {
      setState(await readTwoFactor());
    } catch (err) {
      console.warn("[2FA] Failed to load factors:", err);
      setState({ kind: "off" });
    }
  }, []);
  useEffect(() => void load(), [load]);
  useEffect(() => {
    if (enrolment) void QRCode.toDataURL(enrolment.uri, { width: 220, margin: 2 }).then(setQr);
  }, [enrolment]);

  const begin = async () => {
    const r = await startEnrolment();
    if (r.enrolment) setEnrolment(r.enrolment);
    else setMessage({ ok: false, text: r.error! });
  };
  const remove = async (success: string, failure: string) => {
    const r = await removeFactor(state && state.kind !== "off" ? state.factorId : null, success, failure);
    setMessage({ ok: r.ok, text: said(r) });
    await load();
  };

  return (
    <div className="settings-field">
      <h4>Two-Factor Authentication (2FA)</h4>
      {message && <p role={message.ok ? "status" : "alert"}>{message.text}</p>}
      {state === null && <p>Checking 2FA status...</p>}
      {enrolment ? (
        <>
          {qr && <img src={qr} alt="2FA QR code" width={220} />}
          <p>
            Scan this QR code with your authenticator app (Google Authenticator, Authy, 1Password, etc.), then enter the 6-digit code below.
          </p>
          <p>
            Can't scan? Enter this key manually: <code>{enrolment.secret}</code>
          </p>
          <label htmlFor={codeId}>6-digit code</label>
          <input
            id={codeId}
            inputMode="numeric"
            placeholder="000000"
            value={code}
            onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, 6))}
          />
          <button
            type="button"
            disabled={code.length < 6}
            onClick={async () => {
              const r = await confirmEnrolment(enrolment.factorId, code);
              setMessage({ ok: r.ok, text: said(r) });
              if (!r.ok) return;
              setEnrolment(null);
              setCode("");
              await load();
            }}
          >
            Verify &amp; Enable
          </button>
          <button type="button" onClick={() => (setEnrolment(null), void removeFactor(enrolment.factorId, "", "").then(load))}>
            Cancel
          </button>
        </>
      ) : state?.kind === "enabled" ? (
        <>
          <p>
            Two-factor authentication is <strong>enabled</strong>.
          </p>
          {confirming ? (
            <>
              <p>Are you sure? This will remove the extra security layer from your account.</p>
              <button
                type="button"
                onClick={() => (
                  setConfirming(false),
                  void remove(
                    "Two-factor authentication has been disabled.",
                    "Failed to disable 2FA. You may need to sign out and back in first.",
                  )
                )}
              >
                Yes, disable 2FA
              </button>
              <button type="button" onClick={() => setConfirming(false)}>
                Cancel
              </button>
            </>
          ) : (
            <button type="button" onClick={() => setConfirming(true)}>
              Disable 2FA
            </button>
          )}
        </>
      ) : state?.kind === "incomplete" ? (
        <>
          <p>
            Two-factor authentication setup is <strong>incomplete</strong>. A code was generated but never verified.
          </p>
          <p>You can restart the setup to complete 2FA enrollment, or cancel to remove the pending setup.</p>
          <button type="button" onClick={async () => (await removeFactor(state.factorId, "", ""), await begin())}>
            Restart Setup
          </button>
          <button type="button" onClick={() => void remove("Incomplete 2FA setup removed.", "Could not remove the pending setup.")}>
            Cancel Setup
          </button>
        </>
      ) : state?.kind === "off" ? (
        <>
          <p>
            Add an extra layer of security to your account. Each time you sign in, you'll need your password <em>and</em> a code from your
            authenticator app.
          </p>
          <button type="button" onClick={() => void begin()}>
            Enable Two-Factor Authentication
          </button>
        </>
      ) : null}
    </div>
  );
}
