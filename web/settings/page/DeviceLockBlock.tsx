// Settings → Security → "This device": this browser's or app's own screen-lock preferences.
import { useId, useState } from "react";
import { useSettings } from "../SettingsProvider";
import type { DeviceScreenLock } from "../deviceScreenLock";
import {
  AFTER_CHOICES,
  devicePreferenceDraft,
  FOLLOW_SHOP_PAGE,
  IDLE_CHOICES,
  RETURN_PAGE_CHOICES,
  saveDevicePreference,
} from "../securitySettings";
import { Section } from "./fields";
import type { PageMessage } from "./useSettingsForm";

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

export function DeviceLockBlock({ show }: { show: (m: PageMessage) => void }) {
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
