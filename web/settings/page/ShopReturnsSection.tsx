// Settings → Shop → Return Reasons: the reasons the till's refund offers, and for a director the refund
// authorisation PIN and who may change a sale's credited staff member.
import { useId, useState } from "react";
import { cleanPinEntry, hasRefundPin } from "../refundPin";
import { Section, Toggle } from "./fields";
import { listOf, TextList } from "./ShopTextList";
import type { SettingsFormState } from "./useSettingsForm";

const REASSIGN_ROLES = [
  ["director", "Director"],
  ["admin", "Admin"],
  ["manager", "Manager"],
] as const;

function RefundPinField({ state }: { state: SettingsFormState }) {
  const id = useId();
  const [visible, setVisible] = useState(false);
  const kept = hasRefundPin(state.form.refund_auth_pin);
  return (
    <div className="settings-field">
      <label htmlFor={id}>Authorisation PIN</label>
      <input
        id={id}
        type={visible ? "text" : "password"}
        inputMode="numeric"
        autoComplete="off"
        placeholder="4–8 digits"
        value={state.typed.refundPin ?? ""}
        onChange={(e) => state.setTyped({ refundPin: cleanPinEntry(e.target.value) })}
      />
      <button type="button" onClick={() => setVisible((v) => !v)}>
        {visible ? "Hide PIN" : "Show PIN"}
      </button>
      <small>Visible here while configuring (use the eye icon). Digits only.</small>
      {kept && <small data-testid="refund-pin-set">A PIN is set. Leave the field empty to keep it.</small>}
    </div>
  );
}

export function ShopReturnsSection({ state, director }: { state: SettingsFormState; director: boolean }) {
  const roles = listOf(state.form.sale_staff_reassign_roles);
  return (
    <Section id="settings-shop-returns" title="Return Reasons">
      <p>Reasons shown in the POS refund dropdown. Include "Faulty" reasons to enable no-restock faulty returns.</p>
      <TextList state={state} name="return_reasons" addLabel="Add Return Reason" placeholder="e.g. Customer changed mind" />
      {director && (
        <>
          <h4>Refund authorisation PIN</h4>
          <p>When enabled, staff must enter this PIN before a refund is finalised — on POS Refund and in Sales Records.</p>
          <Toggle state={state} name="refund_require_auth_pin" label="Require PIN to process refunds" />
          <RefundPinField state={state} />
          <h4>Sale staff attribution</h4>
          <p>Who may open a sale in Sales Records and change which staff member is credited (updates Stats).</p>
          {REASSIGN_ROLES.map(([value, label]) => (
            <label key={value}>
              <input
                type="checkbox"
                checked={roles.includes(value)}
                onChange={(e) => {
                  const next = e.target.checked ? [...roles, value] : roles.filter((r) => r !== value);
                  state.setField("sale_staff_reassign_roles", next.length ? next : ["director"]);
                }}
              />
              {label}
            </label>
          ))}
        </>
      )}
    </Section>
  );
}
