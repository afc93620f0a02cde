// Settings → People: staff members with their till PINs, the performance metrics, leaderboard columns
// and accessory commission rules, and the staff diary's holiday settings.
import { useCallback, useEffect, useId, useState } from "react";
import { STAFF_ROLES } from "../../auth/roles";
import { useCurrentStaff } from "../../auth/currentStaff";
import { canManageDiary } from "../diaryAccess";
import {
  cleanStaffPin,
  deactivateStaffMember,
  diaryDraftFromForm,
  loadLocalStaff,
  loadStaff,
  saveDiarySettings,
  saveStaffMember,
  setStaffPin,
  type DiaryDraft,
  type StaffDraft,
  type StaffMember,
} from "../peopleSettings";
import { useSettings } from "../SettingsProvider";
import { LooseField, Section } from "./fields";
import { MetricsSection } from "./StaffPerformanceSections";
import { pageMessage, type PageMessage, type SettingsFormState } from "./useSettingsForm";

type Show = (m: PageMessage) => void;
const ROLE_LABELS: Record<string, string> = {
  sales: "Sales",
  technician: "Technician",
  manager: "Manager",
  director: "Director",
  admin: "Admin",
};
const emptyStaff = (): StaffDraft => ({ first_name: "", last_name: "", email: "", role: "sales", is_active: true, pin: "" });

/** Offered after a member is added without a PIN. */
function SetStaffPinDialog({
  shopId,
  member,
  show,
  onDone,
}: {
  shopId: string;
  member: { id: string; name: string };
  show: Show;
  onDone: () => void;
}) {
  const [pin, setPin] = useState("");
  return (
    <div className="panel" role="dialog" aria-label="Set Staff PIN">
      <h4>Set Staff PIN</h4>
      <p>{`Would you like to set a 4-digit PIN for ${member.name}?`}</p>
      <LooseField
        label="4-Digit PIN"
        type="password"
        placeholder="Enter 4-digit PIN"
        value={pin}
        onChange={(v) => setPin(cleanStaffPin(v))}
      />
      <button
        type="button"
        className="till-primary"
        disabled={pin.length !== 4}
        onClick={async () => {
          const r = await setStaffPin(shopId, member.id, member.name, pin);
          show(pageMessage(r));
          if (r.ok) onDone();
        }}
      >
        Set PIN
      </button>
      <button type="button" onClick={onDone}>
        Skip for now
      </button>
    </div>
  );
}

function StaffSection({ shopId, show }: { shopId: string; show: Show }) {
  const [staff, setStaff] = useState<StaffMember[]>([]);
  const [draft, setDraft] = useState<StaffDraft | null>(null);
  const [askPin, setAskPin] = useState<{ id: string; name: string } | null>(null);
  const reload = useCallback(async () => {
    setStaff(await loadLocalStaff(shopId));
    setStaff(await loadStaff(shopId));
  }, [shopId]);
  useEffect(() => void reload(), [reload]);
  const roleId = useId();
  return (
    <Section id="settings-people-staff" title="Staff Management">
      {!draft && (
        <button type="button" onClick={() => setDraft(emptyStaff())}>
          Add Staff
        </button>
      )}
      {draft && (
        <div className="panel" role="group" aria-label={draft.id ? "Edit Staff Member" : "Add Staff Member"}>
          <h4>{draft.id ? "Edit Staff Member" : "Add Staff Member"}</h4>
          <LooseField label="First Name *" value={draft.first_name} onChange={(v) => setDraft({ ...draft, first_name: v })} />
          <LooseField label="Last Name" value={draft.last_name} onChange={(v) => setDraft({ ...draft, last_name: v })} />
          <LooseField
            label="Email"
            type="email"
            value={draft.email}
            onChange={(v) => setDraft({ ...draft, email: v })}
            hint="Internal only — diary leave requests and approvals. Never used for customer receipts or repair emails."
          />
          <LooseField
            label={draft.id ? "New PIN (leave blank to keep current)" : "PIN Code"}
            type="password"
            placeholder={draft.id ? "Enter new 4-digit PIN" : "4-digit PIN"}
            value={draft.pin}
            onChange={(v) => setDraft({ ...draft, pin: cleanStaffPin(v) })}
          />
          <label htmlFor={roleId}>Role</label>
          <select id={roleId} value={draft.role} onChange={(e) => setDraft({ ...draft, role: e.target.value })}>
            {STAFF_ROLES.map((r) => (
              <option key={r} value={r}>
                {ROLE_LABELS[r]}
              </option>
            ))}
          </select>
          <button
            type="button"
            onClick={async () => {
              const r = await saveStaffMember(shopId, draft);
              show({ kind: r.ok ? "success" : "error", text: r.ok ? r.value.message : r.error });
              if (!r.ok) return;
              const id = r.value.id;
              if (!draft.id && !draft.pin && id)
                setAskPin({ id, name: [draft.first_name.trim(), draft.last_name.trim()].filter(Boolean).join(" ") });
              setDraft(null);
              await reload();
            }}
          >
            Save
          </button>
          <button type="button" onClick={() => setDraft(null)}>
            Cancel
          </button>
        </div>
      )}
      {askPin && (
        <SetStaffPinDialog
          shopId={shopId}
          member={askPin}
          show={show}
          onDone={() => {
            setAskPin(null);
            void reload();
          }}
        />
      )}
      <table>
        <thead>
          <tr>
            <th>Name</th>
            <th>Email</th>
            <th>Role</th>
            <th>PIN</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {staff.map((m) => (
            <tr key={m.id} className={m.is_active === false ? "till-line-off" : undefined}>
              <td>{m.name || [m.first_name, m.last_name].filter(Boolean).join(" ")}</td>
              <td>{m.email || "—"}</td>
              <td>{ROLE_LABELS[m.role ?? ""] ?? m.role}</td>
              <td>{m.pin_code_hash ? "••••" : "—"}</td>
              <td>
                <button
                  type="button"
                  onClick={() =>
                    setDraft({
                      id: m.id,
                      first_name: m.first_name ?? "",
                      last_name: m.last_name ?? "",
                      email: m.email ?? "",
                      role: m.role ?? "sales",
                      is_active: m.is_active !== false,
                      pin: "",
                    })
                  }
                >
                  Edit
                </button>
                {m.is_active !== false && (
                  <button
                    type="button"
                    aria-label="Deactivate staff member"
                    onClick={async () => {
                      const name = m.name || "this staff member";
                      if (
                        !window.confirm(
                          `Deactivate ${name}?\n\nThey will no longer appear for till login or new work. This cannot be undone from this screen (you can re-add them later).`,
                        )
                      )
                        return;
                      const r = await deactivateStaffMember(shopId, m.id);
                      show(pageMessage(r));
                      await reload();
                    }}
                  >
                    Deactivate
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Section>
  );
}

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const REGIONS = [
  ["uk-ew", "United Kingdom (England & Wales)"],
  ["uk-scotland", "United Kingdom (Scotland)"],
  ["uk-ni", "United Kingdom (Northern Ireland)"],
  ["none", "None (custom / manual dates only)"],
] as const;

function DiarySection({ shopId, state, show }: { shopId: string; state: SettingsFormState; show: Show }) {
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

export function PeopleTab({ shopId, state, show }: { shopId: string; state: SettingsFormState; show: Show }) {
  const { staff } = useCurrentStaff();
  const { settings } = useSettings();
  const role = staff?.role ?? null;
  const diary = canManageDiary(role, settings);
  return (
    <>
      <StaffSection shopId={shopId} show={show} />
      <MetricsSection shopId={shopId} state={state} />
      {diary && <DiarySection key={shopId} shopId={shopId} state={state} show={show} />}
    </>
  );
}
