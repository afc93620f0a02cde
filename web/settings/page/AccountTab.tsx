// Settings → Account: who is signed in, the password change, sign-out, the shop's director
// password, and the system information with the App Updates panel.
import { useEffect, useId, useState } from "react";
import { shopNamesById } from "../../auth/authService";
import { useAuth } from "../../auth/AuthContext";
import { AppVersionLabel } from "../../bridge/AppVersionLabel";
import { AppUpdatesPanel } from "../../shell/updates/AppUpdatesPanel";
import {
  changeAccountEmail,
  changeAccountPassword,
  isDirectorPasswordSet,
  resetDirectorPassword,
  saveDirectorPassword,
  type Outcome,
} from "../accountSecurity";
import { said } from "../../shared/result";
import { useSettings } from "../SettingsProvider";
import { LooseField, Section } from "./fields";
import { DownloadCards } from "./DownloadCards";
import { TwoFactorBlock } from "./TwoFactorBlock";
import { LinkedAccounts } from "./LinkedAccounts";
import type { PageMessage } from "./useSettingsForm";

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
      {labels[0] && <LooseField type="password" label={labels[0]} value={current} onChange={setCurrent} />}
      <LooseField type="password" label={labels[1]} value={next} onChange={setNext} />
      <LooseField type="password" label={labels[2]} value={confirm} onChange={setConfirm} />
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
      {result && <p role={result.ok ? "status" : "alert"}>{said(result)}</p>}
    </>
  );
}

function EmailChange() {
  const { user } = useAuth();
  const id = useId();
  const [email, setEmail] = useState(user?.email ?? "");
  const [result, setResult] = useState<Outcome | null>(null);
  return (
    <>
      <h4>Change Email Address</h4>
      <label htmlFor={id}>New Email</label>
      <input id={id} type="email" required placeholder="you@example.com" value={email} onChange={(e) => setEmail(e.target.value)} />
      <button type="button" onClick={async () => setResult(await changeAccountEmail(user, email))}>
        Update Email
      </button>
      <small>A confirmation email will be sent to the new address. Click the link in that email to complete the change.</small>
      {result && <p role={result.ok ? "status" : "alert"}>{said(result)}</p>}
    </>
  );
}

/** "Forgot password?": the account's login password resets the director password to a new one, shown once. */
function DirectorReset({ shopId, email, onDone }: { shopId: string; email: string | null | undefined; onDone: () => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [main, setMain] = useState("");
  const [result, setResult] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState(false);
  if (!open)
    return (
      <>
        <button type="button" className="link-button" onClick={() => setOpen(true)}>
          Forgot password?
        </button>
        {result && <p role="status">{said(result)}</p>}
      </>
    );
  return (
    <div className="settings-field">
      <p>Enter your main account login password to reset the director password.</p>
      <LooseField type="password" label="Main login password" value={main} onChange={setMain} />
      <button
        type="button"
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          const r = await resetDirectorPassword(shopId, email, main);
          setBusy(false);
          setResult(r);
          if (!r.ok) return;
          setMain("");
          setOpen(false);
          await onDone();
        }}
      >
        Reset Director Password
      </button>
      <button
        type="button"
        onClick={() => {
          setMain("");
          setResult(null);
          setOpen(false);
        }}
      >
        Cancel
      </button>
      {result && !result.ok && <p role="alert">{said(result)}</p>}
    </div>
  );
}

function ShopSpaces() {
  const { shops, activeShop, setActiveShop } = useAuth();
  const { settings } = useSettings();
  const [names, setNames] = useState<Record<string, string>>({});
  const ids = shops.map((s) => s.id).join(",");
  useEffect(() => {
    if (ids) void shopNamesById(ids.split(",")).then(setNames);
  }, [ids]);
  const nameOf = (shop: { id: string; name: string }) =>
    (shop.id === activeShop?.id && typeof settings?.shop_name === "string" && settings.shop_name.trim()) || names[shop.id] || shop.name;
  return (
    <Section id="settings-acc-shops" title="Shop Spaces">
      <span className="badge">Director Access</span>
      <ul>
        {shops.map((shop) => (
          <li key={shop.id}>
            {nameOf(shop)}{" "}
            {shop.id === activeShop?.id ? (
              <strong>Active</strong>
            ) : (
              <button type="button" onClick={() => void setActiveShop(shop.id)}>
                Switch
              </button>
            )}
          </li>
        ))}
      </ul>
      <a href="/select-shop">Manage Shop Spaces</a> <a href="/get-started?create_shop=1">Create New Shop</a>
    </Section>
  );
}

export function AccountTab({
  shopId,
  manyTabs,
  show,
  role,
}: {
  shopId: string | null;
  manyTabs: boolean;
  show: (m: PageMessage) => void;
  role: string | null;
}) {
  const { user, isOwner, signOut } = useAuth();
  const { settings, refresh } = useSettings();
  const directorSet = isDirectorPasswordSet(settings?.director_password);
  return (
    <>
      <Section id="settings-acc-security" title={manyTabs ? "Account Security" : "Account"}>
        <h4>Signed In As</h4>
        <p>{`Email: ${user?.email || "—"}`}</p>
        <p>{`User ID: ${user?.id || "—"}`}</p>
        <EmailChange />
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
        <TwoFactorBlock />
      </Section>
      {!isOwner && (role === "director" || role === "admin") && <ShopSpaces />}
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
          {directorSet && <DirectorReset shopId={shopId} email={user?.email} onDone={() => refresh({ silent: true })} />}
        </Section>
      )}
      <Section id="settings-acc-updates" title="System Info">
        <AppVersionLabel />
        <AppUpdatesPanel />
        <DownloadCards />
        <p>{`Currency: ${String(settings?.currency_code ?? "GBP")}`}</p>
        <p>{`VAT Rate: ${String(settings?.vat_rate ?? 20)}%`}</p>
      </Section>
    </>
  );
}
