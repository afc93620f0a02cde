// Settings → Security: the shop's screen-lock blocks, sidebar layout and role access matrix (each saved on its own
// button) and this device's app PIN.
import { useId, useState } from "react";
import { isNative } from "../../bridge/edition";
import { useSettings } from "../SettingsProvider";
import { settingValue, type SettingKey } from "../settingsKeys";
import { writeLeaveAppSwitch } from "../deviceScreenLock";
import {
  AFTER_CHOICES,
  followShopTimer,
  IDLE_CHOICES,
  keepShopTimerOnDevice,
  RETURN_PAGE_CHOICES,
  saveSettingsColumns,
} from "../securitySettings";
import { Section } from "./fields";
import { SidebarTabsBlock } from "./SidebarTabsBlock";
import { AppPinBlock } from "./AppPinBlock";
import { DeviceLockBlock } from "./DeviceLockBlock";
import { RoleMatrixBlock } from "./RoleMatrixBlock";
import type { PageMessage } from "./useSettingsForm";

type Show = (m: PageMessage) => void;

interface ColumnBlockProps {
  shopId: string;
  title: string;
  hint: string;
  column: SettingKey;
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
  const stored = settingValue<string | number>(settings, column);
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
      <DeviceLockBlock show={show} />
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
