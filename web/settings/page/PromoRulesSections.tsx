// Settings → Commerce: checkout presets and automatic promo rules, both saved with the form.
import { useEffect, useRef, useState } from "react";
import { getCurrencySymbol } from "../formatting";
import { expiryDays, newAutoRule, newPreset, PRESET_POSITIONS, presetValue, toggleInList, type PromoEntry } from "../promoPresets";
import { SaveButton } from "./fields";
import { useSettingsParts } from "./settingsParts";
import { usePickerInventory } from "./catalogueReads";
import type { SettingsFormState } from "./useSettingsForm";
import "./blocks.css";

/**
 * The list under a form key as the editor shows it: read the till's way whenever the form brings a
 * value the editor did not write (a load), and as typed after that, so a half-typed row stays.
 */
function useEditedList(state: SettingsFormState, key: string, normalise: ((raw: unknown) => PromoEntry[]) | undefined) {
  const written = useRef<unknown>(undefined);
  const raw = state.form[key];
  const list: PromoEntry[] =
    raw === written.current && Array.isArray(raw) ? (raw as PromoEntry[]) : normalise ? normalise(raw) : Array.isArray(raw) ? raw : [];
  const put = (next: PromoEntry[]) => {
    written.current = next;
    state.setField(key, next);
  };
  const change = (i: number, patch: PromoEntry) => put(list.map((x, j) => (j === i ? { ...x, ...patch } : x)));
  const remove = (i: number) => put(list.filter((_, j) => j !== i));
  return { list, put, change, remove };
}

const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

/** A number input that keeps what is typed while it is being typed and stores the cleaned value. */
function NumberInput({
  label,
  value,
  step,
  min,
  onValue,
}: {
  label: string;
  value: unknown;
  step?: number;
  min?: number;
  onValue: (t: string) => void;
}) {
  const [text, setText] = useState(str(value));
  useEffect(() => setText((t) => (Number(t) === Number(value) ? t : str(value))), [value]);
  return (
    <label className="settings-field">
      <span>{label}</span>
      <input
        type="number"
        step={step}
        min={min}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          onValue(e.target.value);
        }}
      />
    </label>
  );
}

function PositionSelect({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: unknown;
  options: readonly (readonly [string, string])[];
  onChange: (v: string) => void;
}) {
  return (
    <label className="settings-field">
      <span>{label}</span>
      <select value={str(value)} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, t]) => (
          <option key={v} value={v}>
            {t}
          </option>
        ))}
      </select>
    </label>
  );
}

export function CheckoutPresetsSection({ state }: { state: SettingsFormState }) {
  const { promo } = useSettingsParts();
  const { list, put, change, remove } = useEditedList(state, "promo_checkout_presets", promo?.presets);
  const symbol = getCurrencySymbol(String(state.form.currency_code || "GBP"));
  return (
    <div className="settings-subsection" role="group" aria-label="POS checkout presets">
      <h4>POS checkout presets</h4>
      <p>One-tap promos staff can add at checkout or when printing a past sale with promo.</p>
      <small>Quick presets appear at POS checkout so staff can add a receipt promo in one tap.</small>
      {list.map((p, i) => (
        <div key={str(p.id) || i} className="panel settings-row" role="group" aria-label={`Preset ${i + 1}`}>
          <input aria-label="Preset label" value={str(p.label)} onChange={(e) => change(i, { label: e.target.value })} />
          <button type="button" aria-label="Remove preset" onClick={() => remove(i)}>
            ×
          </button>
          <select
            aria-label="Preset type"
            value={p.type === "fixed" ? "fixed" : "percent"}
            onChange={(e) => change(i, { type: e.target.value })}
          >
            <option value="percent">% off</option>
            <option value="fixed">{`${symbol} off`}</option>
          </select>
          <NumberInput
            label="Value"
            value={p.value}
            step={p.type === "fixed" ? 0.01 : 1}
            min={0}
            onValue={(t) => change(i, { value: presetValue(t) })}
          />
          <NumberInput label="Expires in (days)" value={p.expiry_days} min={1} onValue={(t) => change(i, { expiry_days: expiryDays(t) })} />
          <PositionSelect
            label="Receipt position"
            value={p.receipt_layout_position ?? "after_totals"}
            options={PRESET_POSITIONS}
            onChange={(v) => change(i, { receipt_layout_position: v })}
          />
          <label className="settings-field">
            <span>Receipt message (optional)</span>
            <input value={str(p.receipt_message)} onChange={(e) => change(i, { receipt_message: e.target.value })} />
          </label>
        </div>
      ))}
      {promo && (
        <button type="button" onClick={() => put([...list, newPreset(promo.firstBuiltInPreset())])}>
          Add preset
        </button>
      )}
    </div>
  );
}

function CategoryToggles({
  label,
  categories,
  chosen,
  onToggle,
}: {
  label: string;
  categories: string[];
  chosen: unknown;
  onToggle: (c: string) => void;
}) {
  const on = strings(chosen);
  return (
    <div className="settings-field" role="group" aria-label={label}>
      <span>{label}</span>
      <div className="settings-choice">
        {categories.map((c) => (
          <button key={c} type="button" aria-pressed={on.includes(c)} onClick={() => onToggle(c)}>
            {c}
          </button>
        ))}
      </div>
    </div>
  );
}

const RULE_POSITIONS = [
  ["after_totals", "Receipt: after totals"],
  ["after_footer", "Receipt: after footer"],
] as const;

export function AutoRulesSection({ state, shopId }: { state: SettingsFormState; shopId: string }) {
  const { promo } = useSettingsParts();
  const { list, put, change, remove } = useEditedList(state, "promo_auto_rules", promo?.rules);
  const stock = usePickerInventory(shopId);
  const categories = strings(state.form.inventory_categories);
  const symbol = getCurrencySymbol(String(state.form.currency_code || "GBP"));
  return (
    <div className="settings-subsection" role="group" aria-label="Automatic promo rules">
      <h4>Automatic promo rules</h4>
      <p>
        When the basket matches a rule, POS auto-adds a receipt promo or basket discount. Staff can remove or change it before completing
        the sale.
      </p>
      {list.map((r, i) => {
        const product = r.trigger_scope === "product";
        const discount = r.effect === "basket_discount";
        return (
          <div key={str(r.id) || i} className="panel settings-row" role="group" aria-label={`Rule ${i + 1}`}>
            <input aria-label="Rule name" value={str(r.label)} onChange={(e) => change(i, { label: e.target.value })} />
            <label>
              <input type="checkbox" checked={r.enabled !== false} onChange={(e) => change(i, { enabled: e.target.checked })} />
              On
            </label>
            <button type="button" aria-label="Remove rule" onClick={() => remove(i)}>
              ×
            </button>
            <PositionSelect
              label="When basket has"
              value={product ? "product" : "category"}
              options={[
                ["category", "Category match"],
                ["product", "Specific product"],
              ]}
              onChange={(v) => change(i, { trigger_scope: v })}
            />
            <NumberInput
              label="Min qty (0 = any)"
              value={r.trigger_min_qty}
              min={0}
              onValue={(t) => change(i, { trigger_min_qty: presetValue(t) })}
            />
            <NumberInput
              label={`Min ${symbol} (0 = any)`}
              value={r.trigger_min_amount}
              min={0}
              step={0.01}
              onValue={(t) => change(i, { trigger_min_amount: presetValue(t) })}
            />
            <PositionSelect
              label="Effect"
              value={discount ? "basket_discount" : "receipt_promo"}
              options={[
                ["receipt_promo", "Next-visit promo on receipt"],
                ["basket_discount", "Discount this sale"],
              ]}
              onChange={(v) => change(i, { effect: v })}
            />
            {product ? (
              <label className="settings-field">
                <span>Trigger product</span>
                <select
                  value={strings(r.trigger_product_ids)[0] ?? ""}
                  onChange={(e) => change(i, { trigger_product_ids: e.target.value ? [e.target.value] : [] })}
                >
                  <option value="">Select product…</option>
                  {stock.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.category ? `${s.item_name} (${s.category})` : s.item_name}
                    </option>
                  ))}
                </select>
              </label>
            ) : (
              <CategoryToggles
                label="Trigger categories"
                categories={categories}
                chosen={r.trigger_categories}
                onToggle={(c) => change(i, { trigger_categories: toggleInList(r.trigger_categories, c) })}
              />
            )}
            <PositionSelect
              label="Promo type"
              value={r.promo_type === "fixed" ? "fixed" : "percent"}
              options={[
                ["percent", "% off"],
                ["fixed", `${symbol} off`],
              ]}
              onChange={(v) => change(i, { promo_type: v })}
            />
            <NumberInput
              label="Value"
              value={r.promo_value}
              min={0}
              step={r.promo_type === "fixed" ? 0.01 : 1}
              onValue={(t) => change(i, { promo_value: presetValue(t) })}
            />
            <NumberInput label="Days valid" value={r.expiry_days} min={1} onValue={(t) => change(i, { expiry_days: expiryDays(t) })} />
            <PositionSelect
              label="Receipt position"
              value={r.receipt_layout_position === "after_footer" ? "after_footer" : "after_totals"}
              options={RULE_POSITIONS}
              onChange={(v) => change(i, { receipt_layout_position: v })}
            />
            {discount && (
              <CategoryToggles
                label="Discount applies to categories (leave empty = whole basket)"
                categories={categories}
                chosen={r.discount_applies_to_categories}
                onToggle={(c) => change(i, { discount_applies_to_categories: toggleInList(r.discount_applies_to_categories, c) })}
              />
            )}
            <label className="settings-field">
              <span>Receipt message (receipt promos only)</span>
              <input value={str(r.receipt_message)} onChange={(e) => change(i, { receipt_message: e.target.value })} />
            </label>
          </div>
        );
      })}
      <button type="button" onClick={() => put([...list, newAutoRule(list.length, categories)])}>
        Add auto rule
      </button>
      <SaveButton state={state} label="Save promo settings" />
    </div>
  );
}
