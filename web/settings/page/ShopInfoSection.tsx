// Settings → Shop → Shop Information: the shop's name, website, phone, e-mail, address and its logo on receipts.
import { SelectField, NumberField, Section, TextField } from "./fields";
import { LogoUpload } from "./ShopCatalogue";
import type { SettingsFormState } from "./useSettingsForm";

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

export function ShopInfoSection({ state, shopId }: { state: SettingsFormState; shopId: string | null }) {
  return (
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
  );
}
