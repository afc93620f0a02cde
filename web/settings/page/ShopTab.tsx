// Settings → Shop: the shop's identity, contact details and logo, VAT and currency, the receipt
// footer, e-mail sender, return reasons and the refund PIN, the inventory lists and repair pickers,
// and the till's service tree.
import { useId, useState } from "react";
import { useAuth } from "../../auth/AuthContext";
import { getBusinessVocabulary } from "../businessVocabulary";
import { normalizeCategory } from "../categories";
import { cleanPinEntry, hasRefundPin } from "../refundPin";
import { findEmailAddresses } from "../../shared/emailAddresses";
import { NumberField, SaveButton, Section, SelectField, TextField, Toggle } from "./fields";
import { RepairStatusesSection } from "./RepairStatusesSection";
import { useServices } from "./catalogueReads";
import { LogoUpload, RepairPickersSection } from "./ShopCatalogue";
import { ServiceTreeSection } from "./ServiceTreeSection";
import type { SettingsFormState } from "./useSettingsForm";

const CURRENCIES = [
  ["GBP", "GBP (£)"],
  ["USD", "USD ($)"],
  ["EUR", "EUR (€)"],
] as const;

const REASSIGN_ROLES = [
  ["director", "Director"],
  ["admin", "Admin"],
  ["manager", "Manager"],
] as const;

const listOf = (v: unknown): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === "string" ? x : String(x ?? ""))) : []);

/** An editable list of texts: one field per entry with remove, and an add button. */
function TextList({
  state,
  name,
  addLabel,
  placeholder,
  clean,
}: {
  state: SettingsFormState;
  name: string;
  addLabel: string;
  placeholder?: string;
  clean?: (t: string) => string;
}) {
  const items = listOf(state.form[name]);
  const put = (next: string[]) => state.setField(name, next);
  return (
    <div className="settings-list">
      {items.map((item, i) => (
        <div key={i} className="till-row">
          <input
            aria-label={`${addLabel.replace(/^Add /, "")} ${i + 1}`}
            value={item}
            placeholder={placeholder}
            onChange={(e) => put(items.map((x, j) => (j === i ? e.target.value : x)))}
            onBlur={() => clean && put(items.map((x, j) => (j === i ? clean(x) : x)))}
          />
          <button type="button" aria-label="Remove" onClick={() => put(items.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" onClick={() => put([...items, ""])}>
        {addLabel}
      </button>
    </div>
  );
}

/** The addresses found in a recipient field, as e-mail links. */
function AddressLinks({ text }: { text: unknown }) {
  const found = findEmailAddresses(typeof text === "string" ? text : "");
  if (found.length === 0) return null;
  return (
    <ul className="settings-addresses">
      {found.map((a) => (
        <li key={a}>
          <a href={`mailto:${a}`}>{a}</a>
        </li>
      ))}
    </ul>
  );
}

const LOGO_POSITIONS = [
  ["left", "Left"],
  ["center", "Center"],
  ["right", "Right"],
] as const;

/** The shop's logo on receipts: shown with its size and position when one is set. */
function LogoFields({ state, shopId }: { state: SettingsFormState; shopId: string | null }) {
  const url = typeof state.form.logo_url === "string" ? state.form.logo_url : "";
  if (!url) return <LogoUpload state={state} shopId={shopId} />;
  return (
    <div className="settings-field">
      <span>Company Logo</span>
      <img src={url} alt="Shop logo" style={{ maxHeight: 64 }} />
      <button type="button" onClick={() => state.setField("logo_url", "")}>
        Remove
      </button>
      <NumberField state={state} name="logo_size" label="Logo Size (px)" fallback={64} />
      <SelectField state={state} name="logo_position" label="Logo Position" options={LOGO_POSITIONS} />
    </div>
  );
}

interface RepairExtra {
  key: string;
  label: string;
  commissionable: boolean;
}

function RepairExtras({ state }: { state: SettingsFormState }) {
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

export function ShopTab({ state, role, onSendTestEmail }: { state: SettingsFormState; role: string | null; onSendTestEmail: () => void }) {
  const director = role === "director";
  const roles = listOf(state.form.sale_staff_reassign_roles);
  const { activeShop } = useAuth();
  const shopId = activeShop?.id ?? null;
  const vocabulary = getBusinessVocabulary(activeShop?.shop_type ?? null);
  const { services, reload, add } = useServices(shopId);
  return (
    <>
      <Section id="settings-shop-info" title="Shop Information">
        <TextField state={state} name="shop_name" label="Shop Name" />
        <TextField
          state={state}
          name="website"
          label="Website"
          type="url"
          hint="Shown on receipts only when the Website section is enabled in the receipt/repair template. Separate from Receipt QR URL."
        />
        <TextField state={state} name="shop_phone" label="Shop Phone" type="tel" />
        <TextField state={state} name="shop_email" label="Shop Email" type="email" />
        <TextField
          state={state}
          name="shop_address"
          label="Shop Address"
          multiline
          placeholder={"12 High Street\nTown\nAB1 2CD"}
          hint="Each line will appear on a separate line on receipts."
        />
        <LogoFields state={state} shopId={shopId} />
      </Section>
      <Section id="settings-shop-vat" title="VAT / Tax Settings">
        <NumberField state={state} name="vat_rate" label="VAT Rate (%)" fallback={0} step={0.01} />
        <TextField state={state} name="vat_number" label="VAT Number" />
        <Toggle state={state} name="vat_registered" label="VAT Registered" />
        <div className="settings-field" role="group" aria-label="Currency">
          {CURRENCIES.map(([code, label]) => (
            <button
              key={code}
              type="button"
              aria-pressed={state.form.currency_code === code}
              onClick={() => state.setField("currency_code", code)}
            >
              {label}
            </button>
          ))}
        </div>
      </Section>
      <Section id="settings-shop-receipt-footer" title="Receipt Settings">
        <TextField state={state} name="receipt_footer" label="Receipt Footer Text" />
        <Toggle
          state={state}
          name="daily_summary_show_staff_breakdown"
          label="Daily Summary — group transactions by salesperson"
          hint="When enabled, daily/period summary receipts list each staff member's transactions grouped together with subtotals."
        />
      </Section>
      {director && <RepairStatusesSection state={state} />}
      <Section id="settings-shop-email-sender" title="Email Settings">
        <p>
          E-mails are sent through Resend. The sender name always shows your shop name; a custom sender address needs its domain verified
          with Resend first.
        </p>
        <TextField state={state} name="email_sender_name" label="Sender Name" placeholder={vocabulary.shopNamePlaceholder} />
        <TextField
          state={state}
          name="email_sender_address"
          label="Sender Email Address"
          type="email"
          hint="leave blank for Resend default"
        />
        {director && (
          <>
            <TextField
              state={state}
              name="parts_to_order_email"
              label="Parts to order — email recipient"
              placeholder={String(state.form.shop_email || "") || "orders@example.com, repairs@example.com"}
            />
            <small>
              Used when you email the parts list from Repairs / Dashboard (repair status <strong>Parts to order</strong>). Separate more
              than one address with a comma and a space. Leave blank to use the shop email above. Independent of low-stock emails below.
            </small>
            <AddressLinks text={state.form.parts_to_order_email} />
            <h4>Low stock reminders — email recipient</h4>
            <small>
              Separate address for inventory low-stock digests (daily cron + <strong>Email list</strong> on Inventory). Separate more than
              one address with a comma and a space. Does not use the parts-to-order address — set this explicitly.
            </small>
            <Toggle state={state} name="low_stock_email_enabled" label="Send daily low-stock reminder" />
            <TextField state={state} name="low_stock_email" label="Low stock recipient email" />
            <AddressLinks text={state.form.low_stock_email} />
            <TextField state={state} name="low_stock_email_time" label="Send time (24h)" type="time" />
          </>
        )}
      </Section>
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
      <div className="settings-actions">
        <SaveButton state={state} label="Save Settings" />
        <button type="button" onClick={onSendTestEmail}>
          Send Test Email
        </button>
        <span>Tools</span>
        <a href="/qr-generator">Open QR Generator</a>
      </div>
      <Section id="settings-shop-inventory" title="Inventory Configuration">
        <h4>Product Categories</h4>
        <p>These categories appear in the inventory dropdown. Add or remove as needed.</p>
        <TextList state={state} name="inventory_categories" addLabel="Add Category" clean={normalizeCategory} />
        <RepairPickersSection state={state} shopId={shopId} services={services} onFolderCreated={add} />
        <h4>Product Conditions</h4>
        <p>Conditions appear when adding inventory items (e.g. New, Refurbished).</p>
        <TextList state={state} name="inventory_conditions" addLabel="Add Condition" />
        <RepairExtras state={state} />
        <h4>Default Repair Warranty</h4>
        <p>Number of days applied to new repairs by default. Can be overridden per repair.</p>
        <NumberField state={state} name="default_repair_warranty_days" label="days" fallback={0} />
      </Section>
      <ServiceTreeSection state={state} shopId={shopId} services={services} reload={reload} onFolderCreated={add} />
      <SaveButton state={state} label="Save Inventory Settings" />
    </>
  );
}
