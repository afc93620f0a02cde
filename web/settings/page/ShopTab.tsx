// Settings → Shop: the shop's identity, contact details and logo, VAT and currency, the receipt
// footer, e-mail sender, return reasons and the refund PIN, the inventory lists and repair pickers,
// and the till's service tree.
import { useAuth } from "../../auth/AuthContext";
import { getBusinessVocabulary } from "../businessVocabulary";
import { normalizeCategory } from "../categories";
import { NumberField, SaveButton, Section, TextField, Toggle } from "./fields";
import { RepairExtras } from "./RepairExtras";
import { RepairStatusesSection } from "./RepairStatusesSection";
import { useServices } from "./catalogueReads";
import { RepairPickersSection } from "./ShopCatalogue";
import { ShopEmailSection } from "./ShopEmailSection";
import { ShopInfoSection } from "./ShopInfoSection";
import { ShopReturnsSection } from "./ShopReturnsSection";
import { TextList } from "./ShopTextList";
import { ServiceTreeSection } from "./ServiceTreeSection";
import type { SettingsFormState } from "./useSettingsForm";

const CURRENCIES = [
  ["GBP", "GBP (£)"],
  ["USD", "USD ($)"],
  ["EUR", "EUR (€)"],
] as const;

export function ShopTab({ state, role, onSendTestEmail }: { state: SettingsFormState; role: string | null; onSendTestEmail: () => void }) {
  const director = role === "director";
  const { activeShop } = useAuth();
  const shopId = activeShop?.id ?? null;
  const vocabulary = getBusinessVocabulary(activeShop?.shop_type ?? null);
  const { services, reload, add } = useServices(shopId);
  return (
    <>
      <ShopInfoSection state={state} shopId={shopId} />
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
      <ShopEmailSection state={state} director={director} shopNamePlaceholder={vocabulary.shopNamePlaceholder} />
      <ShopReturnsSection state={state} director={director} />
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
