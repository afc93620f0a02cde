// The intake form's job: status, the reported issue and technician notes (a journal once written),
// the warranty period, and the intake checklist with its master "Untested" switch.
import { getRepairStatuses } from "../settings/repairStatuses";
import { DEVICE_CHECKLIST_ITEMS } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import type { IntakeForm as FormFields } from "./intakeSave";
import { parseNoteEntries } from "./noteJournal";
import { warrantyDaysOf } from "./repairRecord";

const str = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

export function IntakeJob(props: {
  form: FormFields;
  settings: ShopSettings | null;
  editing: boolean;
  set: (field: string, value: unknown) => void;
}) {
  const { form, settings, set } = props;
  const checklist = (form.intake_checklist ?? {}) as Record<string, string>;
  // A journal already written shows its entries; what is typed below joins it, stamped, on save.
  const journal = (field: string, pending: string) => {
    const entries = props.editing ? parseNoteEntries(form[field]) : [];
    if (!entries.length) return <textarea value={str(form[field])} onChange={(e) => set(field, e.target.value)} />;
    return (
      <>
        <ul className="intake-journal">
          {entries.map((e, i) => (
            <li key={i}>
              {e.time && <small>{`${e.time}${e.author ? ` (${e.author})` : ""}`}</small>} {e.text}
            </li>
          ))}
        </ul>
        <textarea
          aria-label={`Add to ${field === "technician_notes" ? "notes" : "issue"}`}
          value={str(form[pending])}
          onChange={(e) => set(pending, e.target.value)}
        />
      </>
    );
  };

  return (
    <>
      <fieldset>
        <legend>Job</legend>
        <label className="intake-field">
          Status
          <select value={str(form.status) || "intake"} onChange={(e) => set("status", e.target.value)}>
            {getRepairStatuses(settings).map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <label className="intake-field">
          Customer reported issue
          {journal("customer_reported_issue", "pending_issue")}
        </label>
        <label className="intake-field">
          Technician notes
          {journal("technician_notes", "pending_note")}
        </label>
        <label className="intake-field">
          Warranty Period (days)
          <input
            inputMode="numeric"
            value={form.warranty_period_days === null ? "" : str(form.warranty_period_days)}
            onChange={(e) =>
              set("warranty_period_days", e.target.value.replace(/\D/g, "") === "" ? null : Number(e.target.value.replace(/\D/g, "")))
            }
            onBlur={() => form.warranty_period_days === null && set("warranty_period_days", warrantyDaysOf({}, settings))}
          />
        </label>
      </fieldset>
      <fieldset>
        <legend>Intake checklist</legend>
        <label className="intake-check">
          <input
            type="checkbox"
            checked={form.master_untested === true}
            onChange={(e) => {
              set("master_untested", e.target.checked);
              if (e.target.checked) set("intake_checklist", Object.fromEntries(DEVICE_CHECKLIST_ITEMS.map((i) => [i.key, "UNTESTED"])));
            }}
          />{" "}
          Master &quot;Untested&quot; Toggle
        </label>
        <small className="repairs-sub">
          {form.master_untested === true
            ? "All checklist items set to UNTESTED. Disable to set individually."
            : "Individual checklist items can be set below."}
        </small>
        {form.master_untested !== true &&
          DEVICE_CHECKLIST_ITEMS.map((item) => (
            <label key={item.key} className="intake-field">
              {item.label}
              <select
                value={checklist[item.key] ?? "UNTESTED"}
                onChange={(e) => set("intake_checklist", { ...checklist, [item.key]: e.target.value })}
              >
                {["UNTESTED", "PASS", "FAIL", "N/A"].map((v) => (
                  <option key={v} value={v}>
                    {v}
                  </option>
                ))}
              </select>
            </label>
          ))}
      </fieldset>
    </>
  );
}
