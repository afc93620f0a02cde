// The intake form's extras (the shop's add-ons sold with a repair, each with
// who sold it) and its custom fields (free key and value rows).
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import type { RepairExtra, StaffRef } from "./repairRecord";

interface ExtraSetting {
  key: string;
  label: string;
  commissionable?: boolean;
}

export interface CustomField {
  key: string;
  value: string;
}

/** The custom fields of a stored repair as rows to edit. */
export function customFieldRows(metadata: unknown): CustomField[] {
  if (!metadata || typeof metadata !== "object" || Array.isArray(metadata)) return [];
  return Object.entries(metadata as Record<string, unknown>)
    .filter(([, v]) => typeof v === "string" || typeof v === "number")
    .map(([key, value]) => ({ key, value: String(value) }));
}

export function shopExtras(settings: ShopSettings | null): ExtraSetting[] {
  const list = settingValue(settings, "repair_extras");
  return (Array.isArray(list) ? list : []).filter(
    (x): x is ExtraSetting => !!x && typeof x === "object" && typeof (x as ExtraSetting).key === "string" && !!(x as ExtraSetting).key,
  );
}

/** Who sold an extra: its own staff name, the name of its staff id, the booking staff member, else "Staff". */
function soldBy(extra: RepairExtra, staffNames: ReadonlyMap<string, string>, bookingStaff: string): string {
  return extra.staff_name || (extra.staff_id ? staffNames.get(extra.staff_id) : "") || bookingStaff || "Staff";
}

export interface IntakeExtrasProps {
  settings: ShopSettings | null;
  staff: StaffRef;
  isAdmin: boolean;
  extras: Record<string, RepairExtra>;
  customFields: CustomField[];
  bookingStaff: string;
  staffNames?: ReadonlyMap<string, string>;
  onExtras: (extras: Record<string, RepairExtra>) => void;
  onCustomFields: (rows: CustomField[]) => void;
}

export function IntakeExtras({
  settings,
  staff,
  isAdmin,
  extras,
  customFields,
  bookingStaff,
  staffNames = new Map(),
  onExtras,
  onCustomFields,
}: IntakeExtrasProps) {
  const offered = shopExtras(settings);
  const put = (key: string, extra: RepairExtra) => onExtras({ ...extras, [key]: extra });
  return (
    <fieldset className="intake-extras">
      <legend>Extras and custom fields</legend>
      {offered.map((x) => {
        const extra = extras[x.key] ?? { value: false };
        return (
          <div key={x.key} className="intake-row">
            <label className="intake-check">
              <input
                type="checkbox"
                checked={extra.value === true}
                onChange={(e) =>
                  put(
                    x.key,
                    e.target.checked
                      ? { ...extra, value: true, staff_id: extra.staff_id ?? staff.id, staff_name: extra.staff_name ?? staff.name }
                      : { ...extra, value: false },
                  )
                }
              />{" "}
              {x.label}
            </label>
            {isAdmin && x.commissionable && <span className="repairs-mark">Commission</span>}
            {extra.value === true && (
              <>
                <input
                  aria-label={`${x.label} description`}
                  placeholder="Description"
                  value={extra.description ?? ""}
                  onChange={(e) => put(x.key, { ...extra, description: e.target.value })}
                />
                <span className="repairs-sub">Sold by: {soldBy(extra, staffNames, bookingStaff)}</span>
              </>
            )}
          </div>
        );
      })}
      {customFields.map((f, i) => (
        <div key={i} className="intake-row">
          <input
            aria-label="Field name"
            placeholder="Field"
            value={f.key}
            onChange={(e) => onCustomFields(customFields.map((x, n) => (n === i ? { ...x, key: e.target.value } : x)))}
          />
          <input
            aria-label="Field value"
            placeholder="Value"
            value={f.value}
            onChange={(e) => onCustomFields(customFields.map((x, n) => (n === i ? { ...x, value: e.target.value } : x)))}
          />
          <button type="button" aria-label="Remove field" onClick={() => onCustomFields(customFields.filter((_, n) => n !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" onClick={() => onCustomFields([...customFields, { key: "", value: "" }])}>
        Add custom field
      </button>
    </fieldset>
  );
}
