// Settings → Security: the shop's screen-lock blocks, sidebar layout and role access matrix (each saved on its own
// button) and this device's app PIN.
import { useEffect, useId, useState } from "react";
import { isNative } from "../../bridge/edition";
import { STAFF_ROLES } from "../../auth/roles";
import { useSettings } from "../SettingsProvider";
import { settingValue } from "../settingsKeys";
import { writeLeaveAppSwitch, type DeviceScreenLock } from "../deviceScreenLock";
import {
  AFTER_CHOICES,
  devicePreferenceDraft,
  followShopTimer,
  FOLLOW_SHOP_PAGE,
  saveDevicePreference,
  hasAppPin,
  IDLE_CHOICES,
  keepShopTimerOnDevice,
  removeAppPin,
  RETURN_PAGE_CHOICES,
  ROLE_MATRIX_ROWS,
  roleMatrixFromConfig,
  saveSettingsColumns,
  setOrChangeAppPin,
  toggleRole,
  type RoleMatrix,
} from "../securitySettings";
import { cleanPinEntry } from "../refundPin";
import { Section } from "./fields";
import { SidebarTabsBlock } from "./SidebarTabsBlock";
import { pageMessage, type PageMessage } from "./useSettingsForm";
import type { Result } from "../../shared/result";

type Show = (m: PageMessage) => void;

interface ColumnBlockProps {
  shopId: string;
  title: string;
  hint: string;
  column: string;
  choices: readonly (readonly [string | number, string])[];
  saved: string;
  show: Show;
  /** Runs before the back-end is written, with the new value. */
  beforeSave?: (next: unknown) => Promise<void>;
  /** Runs after a successful save with the shop's previous and new value. */
  onSaved?: (previous: unknown, next: unknown) => void;
}

/** One screen-lock value with its own Save button. */
function ColumnBlock({ shopId, title, hint, column, choices, saved, show, beforeSave, onSaved }: ColumnBlockProps) {
  const id = useId();
  const { settings, refresh } = useSettings();
  const stored = settingValue<string | number>(settings, column as never);
  const [value, setValue] = useState<string | number | null>(null);
  const [saving, setSaving] = useState(false);
  const current = value ?? stored;
  const numeric = typeof choices[0][0] === "number";
  return (
    <div className="settings-field">
      <h4>{title}</h4>
      <small>{hint}</small>
      <label htmlFor={id}>{title}</label>
      <select id={id} value={String(current)} onChange={(e) => setValue(numeric ? Number(e.target.value) : e.target.value)}>
        {choices.map(([v, label]) => (
          <option key={String(v)} value={String(v)}>
            {label}
          </option>
        ))}
      </select>
      <button
        type="button"
        disabled={saving}
        onClick={async () => {
          setSaving(true);
          await beforeSave?.(current);
          const r = await saveSettingsColumns(shopId, { [column]: current });
          setSaving(false);
          if (!r.ok) return show({ kind: "error", text: `Failed to save: ${r.error}` });
          onSaved?.(stored, current);
          show({ kind: "success", text: saved });
          await refresh({ silent: true });
        }}
      >
        {saving ? "Saving…" : "Save"}
      </button>
    </div>
  );
}

function LeaveAppBlock({ shopId, show }: { shopId: string; show: Show }) {
  const { settings, refresh } = useSettings();
  const [value, setValue] = useState<boolean | null>(null);
  const current = value ?? settings?.screen_lock_on_page_change !== false;
  return (
    <div className="settings-field">
      <h4>Lock on Page Change</h4>
      <small>
        When “keep signed in” is off, lock after you leave the app. Moving between Repairs, POS, and the other sections does not lock.
      </small>
      <label>
        <input type="checkbox" checked={current} onChange={(e) => setValue(e.target.checked)} />
        Lock when you leave the app
      </label>
      <button
        type="button"
        onClick={async () => {
          writeLeaveAppSwitch(current);
          const r = await saveSettingsColumns(shopId, { screen_lock_on_page_change: current });
          if (!r.ok) return show({ kind: "error", text: `Failed to save: ${r.error}` });
          show({ kind: "success", text: "Shop page-change lock settings saved." });
          await refresh({ silent: true });
        }}
      >
        Save
      </button>
    </div>
  );
}

function DeviceSelect({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: string | number;
  choices: readonly (readonly [string | number, string])[];
  onChange: (v: string) => void;
}) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={String(value)} onChange={(e) => onChange(e.target.value)}>
        {choices.map(([v, l]) => (
          <option key={String(v)} value={String(v)}>
            {l}
          </option>
        ))}
      </select>
    </div>
  );
}

function DeviceBlock({ show }: { show: Show }) {
  const { settings } = useSettings();
  const [draft, setDraft] = useState<DeviceScreenLock>(() => devicePreferenceDraft(settings));
  const set = (patch: Partial<DeviceScreenLock>) => setDraft((d) => ({ ...d, ...patch }));
  return (
    <Section id="settings-sec-device" title="This device">
      <p>
        Shop defaults above apply to every till. Override here only on this browser or app install — e.g. set idle to Never so a personal
        device never asks for a staff PIN.
      </p>
      <label>
        <input type="radio" name="device-mode" checked={draft.mode === "global"} onChange={() => set({ mode: "global" })} />
        Follow shop settings <small>Same timeouts as other devices</small>
      </label>
      <label>
        <input type="radio" name="device-mode" checked={draft.mode === "custom"} onChange={() => set({ mode: "custom" })} />
        Custom for this device <small>Stored only on this device</small>
      </label>
      {draft.mode === "custom" && (
        <>
          <label>
            <input
              type="checkbox"
              checked={draft.staff_session_persistent === true}
              onChange={(e) => set({ staff_session_persistent: e.target.checked })}
            />
            Keep staff signed in on this device
          </label>
          <DeviceSelect
            label="Screen lock timer"
            value={draft.screen_lock_timeout_minutes ?? 5}
            choices={IDLE_CHOICES}
            onChange={(v) => set({ screen_lock_timeout_minutes: Number(v) })}
          />
          <DeviceSelect
            label="Lock after sale"
            value={draft.screen_lock_after_sale_seconds ?? 10}
            choices={AFTER_CHOICES}
            onChange={(v) => set({ screen_lock_after_sale_seconds: Number(v) })}
          />
          <DeviceSelect
            label="Lock after repair"
            value={draft.screen_lock_after_repair_seconds ?? 10}
            choices={AFTER_CHOICES}
            onChange={(v) => set({ screen_lock_after_repair_seconds: Number(v) })}
          />
          <label>
            <input
              type="checkbox"
              checked={draft.screen_lock_on_page_change !== false}
              onChange={(e) => set({ screen_lock_on_page_change: e.target.checked })}
            />
            Lock when you leave the app
          </label>
          <DeviceSelect
            label="After staff PIN unlock"
            value={draft.screen_lock_return_page ?? FOLLOW_SHOP_PAGE}
            choices={[[FOLLOW_SHOP_PAGE, "Follow shop default"], ...RETURN_PAGE_CHOICES]}
            onChange={(v) => set({ screen_lock_return_page: v })}
          />
        </>
      )}
      <button type="button" onClick={() => show({ kind: "success", text: saveDevicePreference(draft) })}>
        Save device preference
      </button>
    </Section>
  );
}

function RoleMatrixBlock({ shopId, show }: { shopId: string; show: Show }) {
  const { settings, refresh } = useSettings();
  const [matrix, setMatrix] = useState<RoleMatrix | null>(null);
  const shown = matrix ?? roleMatrixFromConfig(settings?.role_access_config);
  return (
    <Section id="settings-sec-roles" title="Role access">
      <p>
        Control which staff roles can access each page, settings tab, and POS capabilities. By default, most pages are open to all roles.
      </p>
      <ul>
        <li>Stats (live & historical) defaults to admin and director.</li>
        <li>Adding inventory from an unknown barcode at the till defaults to manager, admin and director.</li>
        <li>Settings (page entry) lets a role open the page; it does not grant the tabs inside it.</li>
      </ul>
      <table>
        <thead>
          <tr>
            <th>Area</th>
            {STAFF_ROLES.map((r) => (
              <th key={r}>{r}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {ROLE_MATRIX_ROWS.map(([key, label]) => (
            <tr key={key}>
              <td style={label.startsWith("→") ? { paddingLeft: 20 } : undefined}>{label}</td>
              {STAFF_ROLES.map((role) => {
                const allowed = shown[key]?.includes(role) ?? true;
                return (
                  <td key={role}>
                    <button
                      type="button"
                      aria-label={`${label} — ${role}`}
                      aria-pressed={allowed}
                      onClick={() => setMatrix(toggleRole(shown, key, role))}
                    >
                      {allowed ? "✓" : "—"}
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <button
        type="button"
        onClick={async () => {
          const r = await saveSettingsColumns(shopId, { role_access_config: shown });
          if (!r.ok) return show({ kind: "error", text: `Failed to save: ${r.error}` });
          show({ kind: "success", text: "Access control settings saved." });
          setMatrix(null);
          await refresh({ silent: true });
        }}
      >
        Save Access Rules
      </button>
      <button type="button" onClick={() => setMatrix(roleMatrixFromConfig({}))}>
        Reset Defaults
      </button>
      <p>
        <strong>Note:</strong> Page-level and tab-level controls control navigation visibility. Page-level password/PIN protection (Reports
        director password, Inventory manager PIN) still applies even if a role has access here.
      </p>
    </Section>
  );
}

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

export function AppPinBlock({ userId, show }: { userId: string; show: Show }) {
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

export function SecurityTab({ shopId, userId, show }: { shopId: string; userId: string | null; show: Show }) {
  const block = (props: Omit<ColumnBlockProps, "shopId" | "show">) => (
    <ColumnBlock key={props.column} shopId={shopId} show={show} {...props} />
  );
  return (
    <>
      <Section id="settings-sec-lock" title="Access Control">
        <p>Shop defaults apply to every till unless a device chooses its own preferences below.</p>
        {block({
          title: "Screen Lock Timer",
          hint: "Shop default: lock after inactivity. Staff must enter their PIN to resume. Individual devices can override this under “This device”.",
          column: "screen_lock_timeout_minutes",
          choices: IDLE_CHOICES,
          saved: "Shop screen lock settings saved.",
          beforeSave: (next) => keepShopTimerOnDevice(shopId, Number(next)),
          onSaved: (previous, next) => followShopTimer(Number(previous), Number(next)),
        })}
        {block({
          title: "Lock After Sale",
          hint: "Shop default: lock shortly after a sale. Devices can override under “This device”.",
          column: "screen_lock_after_sale_seconds",
          choices: AFTER_CHOICES,
          saved: "Shop post-sale lock settings saved.",
        })}
        {block({
          title: "Lock After Repair",
          hint: "Shop default: lock shortly after a repair intake save. Devices can override under “This device”.",
          column: "screen_lock_after_repair_seconds",
          choices: AFTER_CHOICES,
          saved: "Shop post-repair lock settings saved.",
        })}
        <LeaveAppBlock shopId={shopId} show={show} />
        {block({
          title: "After staff PIN unlock",
          hint: "When the screen locks (idle timer, after sale/repair, etc.) and someone enters their staff PIN, open this page so the till is ready to scan. Default is POS.",
          column: "screen_lock_return_page",
          choices: RETURN_PAGE_CHOICES,
          saved: "After-unlock page saved.",
        })}
      </Section>
      <DeviceBlock show={show} />
      <SidebarTabsBlock shopId={shopId} show={show} />
      <RoleMatrixBlock shopId={shopId} show={show} />
      {userId && <AppPinBlock userId={userId} show={show} />}
      {isNative() && (
        <Section id="settings-sec-biometric" title="Biometric Lock">
          <p>Biometric authentication is not available on this device.</p>
        </Section>
      )}
    </>
  );
}
