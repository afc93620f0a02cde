// Settings → Staff performance: the bundle rules, each a set of targets sold together that earns a
// bonus, with the picker of its targets.
import { useState } from "react";
import { useSettings } from "../SettingsProvider";
import {
  addTarget,
  bundlePresets,
  bundleRuleId,
  bundleRuleSummary,
  checkBundleRule,
  newBundleRule,
  normalizeBundleRules,
  saveBundleRules,
  withRule,
  type BundleRule,
  type BundleTarget,
} from "../staffPerformance";
import { useSettingsParts } from "./settingsParts";
import { useServices } from "./catalogueReads";
import type { SettingsFormState } from "./useSettingsForm";
import { strings, useFleetingMessage } from "./staffPerformanceParts";

function TargetPicker({
  title,
  targets,
  categories,
  onChange,
  shopId,
}: {
  title: string;
  targets: BundleTarget[];
  categories: string[];
  onChange: (t: BundleTarget[]) => void;
  shopId: string;
}) {
  const { ServiceBrowser } = useSettingsParts();
  const { services, add } = useServices(shopId);
  const [browsing, setBrowsing] = useState(false);
  return (
    <div className="settings-field" role="group" aria-label={title}>
      <span>{title}</span>
      <ul className="settings-plain-list">
        {targets.map((t) => (
          <li key={`${t.source}:${t.id}`}>
            {t.label || t.id}
            <button type="button" aria-label={`Remove ${t.label || t.id}`} onClick={() => onChange(targets.filter((x) => x !== t))}>
              ×
            </button>
          </li>
        ))}
      </ul>
      {ServiceBrowser && (
        <button type="button" onClick={() => setBrowsing(true)}>
          Browse POS catalogue…
        </button>
      )}
      <select
        aria-label={`${title}: add inventory category`}
        value=""
        onChange={(e) => e.target.value && onChange(addTarget(targets, { id: e.target.value, source: "category", label: e.target.value }))}
      >
        <option value="">Or add inventory category…</option>
        {categories.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
      {browsing && ServiceBrowser && (
        <ServiceBrowser
          services={services}
          shopId={shopId}
          allowItems
          title={`Add POS target — ${title}`}
          disabledIds={targets.filter((t) => t.source === "pos").map((t) => t.id)}
          onSelect={(choice) => {
            if (choice.id) onChange(addTarget(targets, { id: choice.id, source: "pos", label: choice.name }));
            setBrowsing(false);
          }}
          onClose={() => setBrowsing(false)}
          onFolderCreated={add}
        />
      )}
    </div>
  );
}

function BundleRuleEditor({
  rule,
  shopId,
  categories,
  onChange,
  onSave,
  onCancel,
  error,
}: {
  rule: BundleRule;
  shopId: string;
  categories: string[];
  onChange: (r: BundleRule) => void;
  onSave: () => void;
  onCancel: () => void;
  error: string | null;
}) {
  const set = (patch: Partial<BundleRule>) => onChange({ ...rule, ...patch });
  const amount = (t: string) => {
    const n = Number(t);
    return Number.isFinite(n) && n >= 0 ? n : 0;
  };
  const limit = (t: string) => {
    const n = Math.trunc(Number(t));
    return t.trim() && n >= 1 ? n : undefined;
  };
  return (
    <div className="panel" role="group" aria-label="Commission rule editor">
      {error && <p role="alert">{error}</p>}
      <label className="settings-field">
        <span>Label</span>
        <input placeholder="Phone tempered glass + case" value={rule.label} onChange={(e) => set({ label: e.target.value })} />
      </label>
      <label className="settings-field">
        <span>Trigger £ / unit (e.g. glass)</span>
        <input
          type="number"
          step={0.01}
          min={0}
          value={rule.trigger_amount}
          onChange={(e) => set({ trigger_amount: amount(e.target.value) })}
        />
      </label>
      <label className="settings-field">
        <span>Bonus £ / unit (e.g. case, if trigger sold)</span>
        <input
          type="number"
          step={0.01}
          min={0}
          value={rule.bonus_amount}
          onChange={(e) => set({ bonus_amount: amount(e.target.value) })}
        />
      </label>
      <label className="settings-field settings-toggle">
        <input type="checkbox" checked={rule.commission_per_unit} onChange={(e) => set({ commission_per_unit: e.target.checked })} />
        <span>Pay per unit sold (quantity multiplier)</span>
        <small className="settings-hint-line">
          By default one trigger payout and one bonus payout are made per till sale (glass and two cases pay at most £1.50). Per unit
          multiplies by the quantity (two glasses pay £2).
        </small>
      </label>
      {rule.commission_per_unit && (
        <>
          <label className="settings-field">
            <span>Max trigger units / sale (optional)</span>
            <input
              type="number"
              min={1}
              placeholder="Unlimited"
              value={rule.trigger_max_units_per_sale ?? ""}
              onChange={(e) => set({ trigger_max_units_per_sale: limit(e.target.value) })}
            />
          </label>
          <label className="settings-field">
            <span>Max bonus units / sale (optional)</span>
            <input
              type="number"
              min={1}
              placeholder="Unlimited"
              value={rule.bonus_max_units_per_sale ?? ""}
              onChange={(e) => set({ bonus_max_units_per_sale: limit(e.target.value) })}
            />
          </label>
        </>
      )}
      <TargetPicker
        title="Trigger products (tempered glass, etc.)"
        targets={rule.trigger_targets}
        categories={categories}
        shopId={shopId}
        onChange={(t) => set({ trigger_targets: t })}
      />
      <TargetPicker
        title="Bonus products (case — only if trigger sold on same repair)"
        targets={rule.bonus_targets}
        categories={categories}
        shopId={shopId}
        onChange={(t) => set({ bonus_targets: t })}
      />
      <label>
        <input type="checkbox" checked={rule.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
        Enabled
      </label>
      <button type="button" className="till-primary" onClick={onSave}>
        Save rule
      </button>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

export function BundleRulesBlock({ shopId, state }: { shopId: string; state: SettingsFormState }) {
  const { settings, refresh } = useSettings();
  const [rules, setRules] = useState<BundleRule[] | null>(null);
  const [draft, setDraft] = useState<BundleRule | null>(null);
  const [error, setError] = useState<string | null>(null);
  const message = useFleetingMessage(4000);
  const list = rules ?? normalizeBundleRules(settings?.commission_bundle_rules);
  const categories = strings(state.form.inventory_categories);
  const store = async (next: BundleRule[]) => {
    const r = await saveBundleRules(shopId, next);
    if (!r.ok) {
      setError(r.error);
      return false;
    }
    setRules(next);
    setError(null);
    message.show({ kind: "success", text: r.value });
    void refresh({ silent: true });
    return true;
  };
  return (
    <div className="settings-subsection" role="group" aria-label="Repair accessory commission">
      <h4 id="settings-people-repair-commission">Repair accessory commission</h4>
      <p>
        Pay fixed £ commission when accessories are sold with a repair (on the ticket or in the same POS repair payment).{" "}
        <strong>Bonus</strong> products (e.g. cases) only pay when a trigger product (e.g. tempered glass) is also on that repair — no glass
        means no case commission.
      </p>
      {message.text && <p role="status">{message.text.text}</p>}
      {error && !draft && <p role="alert">{error}</p>}
      {!draft && (
        <button type="button" onClick={() => setDraft(newBundleRule())}>
          Add rule
        </button>
      )}
      {!draft && list.length === 0 && (
        <button type="button" onClick={() => void store(bundlePresets().map((p) => ({ ...p, id: bundleRuleId() })))}>
          Load phone + tablet presets
        </button>
      )}
      {draft && (
        <>
          <h5>{list.some((r) => r.id === draft.id) ? "Edit rule" : "New rule"}</h5>
          <BundleRuleEditor
            rule={draft}
            shopId={shopId}
            categories={categories}
            error={error}
            onChange={setDraft}
            onCancel={() => {
              setDraft(null);
              setError(null);
            }}
            onSave={async () => {
              const problem = checkBundleRule(draft);
              if (problem) return setError(problem);
              if (await store(withRule(list, draft))) setDraft(null);
            }}
          />
        </>
      )}
      <ul className="settings-plain-list">
        {list.map((r) => (
          <li key={r.id}>
            <span>{bundleRuleSummary(r)}</span>
            <button type="button" onClick={() => setDraft({ ...r })}>
              Edit
            </button>
            <button
              type="button"
              aria-label={`Delete ${r.label}`}
              onClick={() => {
                if (window.confirm(`Delete commission rule "${r.label}"?`)) void store(list.filter((x) => x.id !== r.id));
              }}
            >
              Delete
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
