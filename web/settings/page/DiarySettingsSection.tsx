// Settings → People → the staff diary: holiday entitlements, the holiday year, bank holiday region, trading
// days, extra and closed days, and the roles that manage the diary.
import { useId, useState } from "react";
import { STAFF_ROLES } from "../../auth/roles";
import { diaryDraftFromForm, saveDiarySettings, type DiaryDraft } from "../peopleSettings";
import { useSettings } from "../SettingsProvider";
import { LooseField, Section } from "./fields";
import { pageMessage, type PageMessage, type SettingsFormState } from "./useSettingsForm";

type Show = (m: PageMessage) => void;

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const REGIONS = [
  ["uk-ew", "United Kingdom (England & Wales)"],
  ["uk-scotland", "United Kingdom (Scotland)"],
  ["uk-ni", "United Kingdom (Northern Ireland)"],
  ["none", "None (custom / manual dates only)"],
] as const;

export function DiarySection({ shopId, state, show }: { shopId: string; state: SettingsFormState; show: Show }) {
  const { refresh } = useSettings();
  const [draft, setDraft] = useState<DiaryDraft>(() => diaryDraftFromForm(state.form));
  const [saving, setSaving] = useState(false);
  const ids = { month: useId(), region: useId(), extra: useId(), closed: useId() };
  const set = (patch: Partial<DiaryDraft>) => setDraft((d) => ({ ...d, ...patch }));
  return (
    <Section id="settings-people-diary" title="Staff diary & holiday entitlements">
      <a href="/staff?tab=diary&view=entitlements">Open entitlements & schedules →</a>
      <LooseField
        label="Default annual days (full-time)"
        type="number"
        value={draft.defaultDays}
        onChange={(v) => set({ defaultDays: v })}
      />
      <LooseField label="Full-time days per week" type="number" value={draft.fullTimeDays} onChange={(v) => set({ fullTimeDays: v })} />
      <label htmlFor={ids.month}>Holiday year starts (month)</label>
      <select id={ids.month} value={draft.startMonth} onChange={(e) => set({ startMonth: e.target.value })}>
        {MONTHS.map((m, i) => (
          <option key={m} value={String(i + 1)}>
            {m}
          </option>
        ))}
      </select>
      <label>
        <input type="checkbox" checked={draft.proRata} onChange={(e) => set({ proRata: e.target.checked })} />
        Pro-rata entitlement for mid-year starters
      </label>
      <label htmlFor={ids.region}>Public / bank holiday region</label>
      <select id={ids.region} value={draft.region} onChange={(e) => set({ region: e.target.value })}>
        {REGIONS.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
      <label>
        <input type="checkbox" checked={draft.excludeBankHolidays} onChange={(e) => set({ excludeBankHolidays: e.target.checked })} />
        Exclude bank holidays & closed days from leave day counts
      </label>
      <label>
        <input type="checkbox" checked={draft.showClosedDays} onChange={(e) => set({ showClosedDays: e.target.checked })} />
        Grey bank holidays & closed days on the diary calendar
      </label>
      <div role="group" aria-label="Shop trading days">
        {WEEKDAYS.map((d, i) => (
          <button
            key={d}
            type="button"
            aria-pressed={draft.workingDays.includes(i)}
            onClick={() =>
              set({ workingDays: draft.workingDays.includes(i) ? draft.workingDays.filter((x) => x !== i) : [...draft.workingDays, i] })
            }
          >
            {d}
          </button>
        ))}
      </div>
      <label htmlFor={ids.extra}>Extra public holidays (YYYY-MM-DD, one per line)</label>
      <textarea
        id={ids.extra}
        placeholder="2026-12-24"
        value={draft.extraHolidays}
        onChange={(e) => set({ extraHolidays: e.target.value })}
      />
      <label htmlFor={ids.closed}>Manual closed / non-trading days (YYYY-MM-DD)</label>
      <textarea
        id={ids.closed}
        placeholder="Shop shut for stocktake, etc."
        value={draft.closedDays}
        onChange={(e) => set({ closedDays: e.target.value })}
      />
      <div role="group" aria-label="Roles that can manage diary & approve leave">
        {STAFF_ROLES.map((r) => (
          <label key={r}>
            <input
              type="checkbox"
              disabled={r === "director"}
              checked={r === "director" || draft.managerRoles.includes(r)}
              onChange={(e) =>
                set({ managerRoles: e.target.checked ? [...draft.managerRoles, r] : draft.managerRoles.filter((x) => x !== r) })
              }
            />
            {r}
          </label>
        ))}
      </div>
      <button
        type="button"
        disabled={saving}
        onClick={async () => {
          setSaving(true);
          const r = await saveDiarySettings(shopId, draft);
          setSaving(false);
          show(pageMessage(r));
          if (r.ok) await refresh({ silent: true });
        }}
      >
        {saving ? "Saving…" : "Save diary settings"}
      </button>
    </Section>
  );
}
