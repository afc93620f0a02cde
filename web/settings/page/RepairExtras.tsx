// The legacy repair extras: keyed add-ons on a repair, each credited as commission or not.
import type { SettingsFormState } from "./useSettingsForm";

interface RepairExtra {
  key: string;
  label: string;
  commissionable: boolean;
}

export function RepairExtras({ state }: { state: SettingsFormState }) {
  const extras = (Array.isArray(state.form.repair_extras) ? state.form.repair_extras : []) as RepairExtra[];
  const put = (next: RepairExtra[]) => state.setField("repair_extras", next);
  const change = (i: number, patch: Partial<RepairExtra>) => put(extras.map((x, j) => (j === i ? { ...x, ...patch } : x)));
  return (
    <>
      <h4>Repair Extras (legacy)</h4>
      <p>
        Prefer marking POS folders/items as <strong>Commissionable</strong> below — credited to the staff who adds the product on the repair
        (same as the old toggle). If it is only sold later at payment, it goes to whoever takes that sale.
      </p>
      {extras.map((x, i) => (
        <div key={i} className="till-row">
          <input
            aria-label="Key (machine name)"
            placeholder="Key (machine name)"
            value={x.key}
            onChange={(e) => change(i, { key: e.target.value })}
          />
          <input
            aria-label="Label (display name)"
            placeholder="Label (display name)"
            value={x.label}
            onChange={(e) => change(i, { label: e.target.value })}
          />
          <label>
            <input type="checkbox" checked={x.commissionable !== false} onChange={(e) => change(i, { commissionable: e.target.checked })} />
            Commission
          </label>
          <button type="button" aria-label="Remove" onClick={() => put(extras.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" onClick={() => put([...extras, { key: "", label: "", commissionable: true }])}>
        Add Extra
      </button>
    </>
  );
}
