// The platform-wide look of every e-mail: brand, colour, logo, footer and support details, with a
// live sample in a frame that runs nothing.
import { useCallback, useEffect, useMemo, useState } from "react";
import { fetchEmailBranding, PLATFORM_ADDRESSES, saveEmailBranding } from "../data/platformAdmin";
import { brandingPreview, brandingRecord, defaultBranding, mergeBranding, type Branding } from "./adminRules";
import { PreviewFrame, SaveBar, type Notify } from "./adminParts";

type TextField = "brand_name" | "logo_url" | "support_email" | "support_phone" | "support_url" | "footer_text";

export function BrandingTab({ notify, userId }: { notify: Notify; userId: string | null }) {
  const defaults = useMemo(() => defaultBranding(PLATFORM_ADDRESSES.product, PLATFORM_ADDRESSES.support), []);
  const [form, setForm] = useState<Branding>(defaults);
  const [saving, setSaving] = useState(false);

  const load = useCallback(async () => {
    const result = await fetchEmailBranding();
    if (result.ok) setForm(mergeBranding(result.value, defaults));
    else notify("error", result.error || "Failed to load branding");
  }, [defaults, notify]);

  useEffect(() => {
    void load();
  }, [load]);

  const set = <K extends keyof Branding>(key: K, value: Branding[K]) => setForm((f) => ({ ...f, [key]: value }));
  const text = (key: TextField, label: string, hint?: string, type = "text") => (
    <label className="admin-field">
      {label}
      <input type={type} value={form[key] ?? ""} onChange={(e) => set(key, e.target.value)} />
      {hint && <small>{hint}</small>}
    </label>
  );

  const save = async () => {
    if (!userId) return notify("error", "Not authenticated");
    setSaving(true);
    const result = await saveEmailBranding(brandingRecord(form));
    setSaving(false);
    if (!result.ok) return notify("error", result.error || "Failed to save.");
    setForm(mergeBranding(result.value, defaults));
    notify("success", "Branding settings saved.");
  };

  return (
    <div className="admin-tab admin-split" data-testid="admin-branding">
      <form className="admin-form" onSubmit={(e) => e.preventDefault()}>
        <fieldset>
          <legend>Brand Identity</legend>
          {text("brand_name", "Brand Name")}
          <label className="admin-field">
            Primary Colour
            <span className="admin-colour">
              <input
                type="color"
                aria-label="Primary colour picker"
                value={form.primary_colour ?? "#059669"}
                onChange={(e) => set("primary_colour", e.target.value)}
              />
              <input value={form.primary_colour ?? ""} onChange={(e) => set("primary_colour", e.target.value)} />
            </span>
          </label>
          {text("logo_url", "Logo URL", "Leave blank to use brand name as text.")}
        </fieldset>
        <fieldset>
          <legend>Footer &amp; Support</legend>
          {text("support_email", "Support Email", undefined, "email")}
          {text("support_phone", "Support Phone (optional)")}
          {text("support_url", "Support URL")}
          <label className="admin-field">
            Footer HTML
            <textarea rows={6} value={form.footer_html ?? ""} onChange={(e) => set("footer_html", e.target.value)} />
            <small>HTML allowed. This appears at the bottom of every email.</small>
          </label>
          {text("footer_text", "Footer Text (plain text fallback)")}
          <label className="admin-check">
            <input
              type="checkbox"
              checked={form.powered_by_visible === true}
              onChange={(e) => set("powered_by_visible", e.target.checked)}
            />
            Show "Powered by Halvorine POS" on emails
          </label>
        </fieldset>
        <SaveBar saving={saving} onReset={() => void load()} onSave={() => void save()} />
      </form>
      <div className="admin-preview-box">
        <h3>Live Preview</h3>
        <PreviewFrame title="Branding preview" html={brandingPreview(form)} testId="branding-preview" />
      </div>
    </div>
  );
}
