// Settings → Account: who is signed in, the password change, sign-out, the shop's director
// password, and the system information with the App Updates panel.
import { useId, useState } from "react";
import { useAuth } from "../../auth/AuthContext";
import { AppVersionLabel } from "../../bridge/AppVersionLabel";
import { AppUpdatesPanel } from "../../shell/updates/AppUpdatesPanel";
import { changeAccountPassword, isDirectorPasswordSet, saveDirectorPassword, type Outcome } from "../accountSecurity";
import { useSettings } from "../SettingsProvider";
import { Section } from "./fields";
import { LinkedAccounts } from "./IntegrationsTab";
import type { PageMessage } from "./useSettingsForm";

function SecretInput({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input id={id} type="password" autoComplete="off" value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

/** Three password fields and a button; the fields clear after a success. */
function PasswordForm({
  labels,
  button,
  submit,
}: {
  labels: [string | null, string, string];
  button: string;
  submit: (current: string, next: string, confirm: string) => Promise<Outcome>;
}) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [result, setResult] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <>
      {labels[0] && <SecretInput label={labels[0]} value={current} onChange={setCurrent} />}
      <SecretInput label={labels[1]} value={next} onChange={setNext} />
      <SecretInput label={labels[2]} value={confirm} onChange={setConfirm} />
      <button
        type="button"
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          const r = await submit(current, next, confirm);
          setBusy(false);
          setResult(r);
          if (r.ok) [setCurrent, setNext, setConfirm].forEach((clear) => clear(""));
        }}
      >
        {button}
      </button>
      {result && <p role={result.ok ? "status" : "alert"}>{result.message}</p>}
    </>
  );
}

export function AccountTab({ shopId, manyTabs, show }: { shopId: string | null; manyTabs: boolean; show: (m: PageMessage) => void }) {
  const { user, isOwner, signOut } = useAuth();
  const { settings, refresh } = useSettings();
  const directorSet = isDirectorPasswordSet(settings?.director_password);
  return (
    <>
      <Section id="settings-acc-security" title={manyTabs ? "Account Security" : "Account"}>
        <h4>Signed In As</h4>
        <p>{`Email: ${user?.email || "—"}`}</p>
        <p>{`User ID: ${user?.id || "—"}`}</p>
        <h4>Change Password</h4>
        <PasswordForm
          labels={["Current Password", "New Password", "Confirm New Password"]}
          button="Update Password"
          submit={changeAccountPassword}
        />
        <h4>Session</h4>
        <button type="button" onClick={() => void signOut()}>
          Sign Out
        </button>
      </Section>
      <LinkedAccounts show={show} />
      {!isOwner && shopId && (
        <Section id="settings-acc-director" title="Director Access Password">
          <p>This password protects profit and margin data in the Reports section. It is separate from your main login password.</p>
          <PasswordForm
            key={directorSet ? "change" : "set"}
            labels={
              directorSet
                ? ["Current Password", "New Password", "Confirm new password"]
                : [null, "Set Director Password", "Confirm password"]
            }
            button={directorSet ? "Change Password" : "Set Password"}
            submit={async (current, next, confirm) => {
              const r = await saveDirectorPassword(shopId, settings?.director_password, next, confirm, current);
              if (r.ok) await refresh({ silent: true });
              return r;
            }}
          />
        </Section>
      )}
      <Section id="settings-acc-updates" title="System Info">
        <AppVersionLabel />
        <AppUpdatesPanel />
        <p>{`Currency: ${String(settings?.currency_code ?? "GBP")}`}</p>
        <p>{`VAT Rate: ${String(settings?.vat_rate ?? 20)}%`}</p>
      </Section>
    </>
  );
}
