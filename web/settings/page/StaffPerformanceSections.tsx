// Settings → People: the staff performance metrics, the leaderboard's columns and the repair
// accessory commission rules, each written straight to the back-end.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSettings } from "../SettingsProvider";
import {
  addTarget,
  bundlePresets,
  bundleRuleId,
  bundleRuleSummary,
  checkBundleRule,
  deactivateStaffMetricConfig,
  LEADERBOARD_KINDS,
  loadStaffMetricConfigs,
  newBundleRule,
  newLeaderboardColumn,
  newMetric,
  normalizeBundleRules,
  parseLeaderboardColumns,
  saveBundleRules,
  saveLeaderboardColumns,
  saveStaffMetricConfig,
  withKind,
  withRule,
  DEFAULT_LEADERBOARD_COLUMNS,
  type BundleRule,
  type BundleTarget,
  type LeaderboardColumn,
  type LeaderboardKind,
  type StaffMetricConfig,
} from "../staffPerformance";
import { useSettingsParts } from "./settingsParts";
import { useServices } from "./ShopCatalogue";
import { pageMessage, type SettingsFormState } from "./useSettingsForm";
import "./blocks.css";

const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

const METRIC_TYPES = [
  ["inventory_category", "Inventory Category"],
  ["inventory_item", "Inventory Item"],
  ["repair_item_category", "Repair items & extras"],
] as const;

/** A message that clears itself after `ms`. */
function useFleetingMessage(ms: number) {
  const [text, setText] = useState<{ kind: "success" | "error"; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = useCallback(
    (m: { kind: "success" | "error"; text: string }) => {
      setText(m);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setText(null), ms);
    },
    [ms],
  );
  return { text, show };
}

function MetricEditor({
  metric,
  categories,
  extras,
  onChange,
  onSave,
  onCancel,
}: {
  metric: StaffMetricConfig;
  categories: string[];
  extras: { key: string; label: string }[];
  onChange: (m: StaffMetricConfig) => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const set = (patch: Partial<StaffMetricConfig>) => onChange({ ...metric, ...patch });
  const chooseTarget = (id: string, name: string) => set({ target_id: id, target_name: name });
  return (
    <div className="panel" role="group" aria-label={metric.id ? "Edit Metric" : "New Metric"}>
      <h4>{metric.id ? "Edit Metric" : "New Metric"}</h4>
      <label className="settings-field">
        <span>Metric Type</span>
        <select
          value={metric.metric_type}
          onChange={(e) => set({ metric_type: e.target.value as StaffMetricConfig["metric_type"], target_id: "", target_name: "" })}
        >
          {METRIC_TYPES.map(([v, t]) => (
            <option key={v} value={v}>
              {t}
            </option>
          ))}
        </select>
      </label>
      <label className="settings-field">
        <span>Target</span>
        {metric.metric_type === "inventory_item" ? (
          <input placeholder="Item name" value={metric.target_id} onChange={(e) => chooseTarget(e.target.value, e.target.value)} />
        ) : (
          <select
            value={metric.target_id}
            onChange={(e) => {
              const extra = extras.find((x) => x.key === e.target.value);
              chooseTarget(e.target.value, extra ? extra.label : e.target.value);
            }}
          >
            <option value="">Select target...</option>
            <optgroup
              label={metric.metric_type === "repair_item_category" ? "Inventory categories (repair items)" : "Inventory categories"}
            >
              {categories.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </optgroup>
            {metric.metric_type === "repair_item_category" && (
              <optgroup label="Repair extras (tempered glass, accessories)">
                {extras.map((x) => (
                  <option key={x.key} value={x.key}>
                    {x.label}
                  </option>
                ))}
              </optgroup>
            )}
          </select>
        )}
      </label>
      <label className="settings-field">
        <span>Target Value</span>
        <input
          type="number"
          step={1}
          value={metric.target_value}
          onChange={(e) => set({ target_value: Math.trunc(Number(e.target.value)) || 0 })}
        />
      </label>
      <label className="settings-field">
        <span>Period</span>
        <select value={metric.period} onChange={(e) => set({ period: e.target.value as StaffMetricConfig["period"] })}>
          <option value="daily">Daily</option>
          <option value="weekly">Weekly</option>
          <option value="monthly">Monthly</option>
        </select>
      </label>
      <label className="settings-field">
        <span>Chart Type</span>
        <select value={metric.chart_type} onChange={(e) => set({ chart_type: e.target.value as StaffMetricConfig["chart_type"] })}>
          <option value="bar">Bar</option>
          <option value="line">Line</option>
          <option value="pie">Pie</option>
        </select>
      </label>
      <div className="settings-field">
        <span>Color</span>
        <input type="color" aria-label="Color" value={metric.color} onChange={(e) => set({ color: e.target.value })} />
        <input aria-label="Color hex" value={metric.color} onChange={(e) => set({ color: e.target.value })} />
      </div>
      <button type="button" className="till-primary" disabled={!metric.target_id.trim()} onClick={onSave}>
        Save
      </button>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

export function MetricsSection({ shopId, state }: { shopId: string; state: SettingsFormState }) {
  const [metrics, setMetrics] = useState<StaffMetricConfig[]>([]);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [draft, setDraft] = useState<StaffMetricConfig | null>(null);
  const message = useFleetingMessage(5000);
  const flash = message.show;
  const reload = useCallback(async () => {
    setRefreshing(true);
    const r = await loadStaffMetricConfigs(shopId);
    setRefreshing(false);
    setLoading(false);
    if (r.ok) setMetrics(r.value);
    else flash({ kind: "error", text: r.error });
  }, [shopId, flash]);
  useEffect(() => void reload(), [reload]);
  const categories = strings(state.form.inventory_categories);
  const extras = (Array.isArray(state.form.repair_extras) ? state.form.repair_extras : [])
    .filter((x): x is { key: string; label: string } => !!x && typeof x === "object" && typeof (x as { key?: unknown }).key === "string")
    .map((x) => ({ key: x.key, label: x.label || x.key }));
  return (
    <section id="settings-people-metrics" className="panel settings-section" aria-label="Staff Performance Metrics">
      <h3>Staff Performance Metrics</h3>
      {message.text && <p role={message.text.kind === "error" ? "alert" : "status"}>{message.text.text}</p>}
      {loading ? (
        <p className="page-loading">Loading…</p>
      ) : (
        <p>
          {`${metrics.length} metric${metrics.length === 1 ? "" : "s"} configured`}
          {refreshing && " (refreshing…)"}
        </p>
      )}
      {!draft && (
        <button type="button" onClick={() => setDraft(newMetric(shopId))}>
          Add Metric
        </button>
      )}
      {draft && (
        <MetricEditor
          metric={draft}
          categories={categories}
          extras={extras}
          onChange={setDraft}
          onCancel={() => setDraft(null)}
          onSave={async () => {
            const r = await saveStaffMetricConfig(draft);
            if (!r.ok) return message.show({ kind: "error", text: r.error });
            message.show({ kind: "success", text: draft.id ? "Metric updated." : "Metric created." });
            setMetrics((all) =>
              all.some((m) => m.id === r.value.id) ? all.map((m) => (m.id === r.value.id ? r.value : m)) : [...all, r.value],
            );
            setDraft(null);
          }}
        />
      )}
      {!loading && metrics.length === 0 ? (
        <p>
          No metrics configured yet.
          <br />
          <small>Add a metric to track staff performance on the Staff page.</small>
        </p>
      ) : (
        <ul className="settings-plain-list">
          {metrics.map((m) => (
            <li key={m.id}>
              <span className="settings-swatch" style={{ background: m.color }} aria-hidden="true" /> <strong>{m.target_name}</strong>{" "}
              <small>{`${m.metric_type.replace(/_/g, " ")} · Target: ${m.target_value} / ${m.period} · ${m.chart_type}`}</small>
              <button type="button" aria-label={`Edit ${m.target_name}`} onClick={() => setDraft({ ...m })}>
                Edit
              </button>
              <button
                type="button"
                aria-label={`Delete ${m.target_name}`}
                onClick={async () => {
                  if (!m.id || !window.confirm("Delete this metric?")) return;
                  const r = await deactivateStaffMetricConfig(shopId, m.id);
                  if (!r.ok) return message.show({ kind: "error", text: r.error });
                  message.show({ kind: "success", text: "Metric deleted." });
                  setMetrics((all) => all.filter((x) => x.id !== m.id));
                }}
              >
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
      <LeaderboardColumnsBlock shopId={shopId} state={state} />
      <BundleRulesBlock shopId={shopId} state={state} />
    </section>
  );
}

const FALLBACK_CATEGORIES = ["Cases", "Tempered Glass", "Accessories"];

function LeaderboardColumnsBlock({ shopId, state }: { shopId: string; state: SettingsFormState }) {
  const { settings } = useSettings();
  const [draft, setDraft] = useState<LeaderboardColumn[] | null>(null);
  const message = useFleetingMessage(5000);
  const columns = draft ?? parseLeaderboardColumns(settings?.staff_leaderboard_columns).columns;
  const categories = strings(state.form.inventory_categories);
  const choices = categories.length ? categories : FALLBACK_CATEGORIES;
  const put = (next: LeaderboardColumn[]) => setDraft(next);
  const change = (i: number, c: LeaderboardColumn) => put(columns.map((x, j) => (j === i ? c : x)));
  const move = (i: number, step: -1 | 1) => {
    const j = i + step;
    if (j < 0 || j >= columns.length) return;
    const next = [...columns];
    [next[i], next[j]] = [next[j], next[i]];
    put(next);
  };
  const save = async (list: readonly LeaderboardColumn[]) => {
    const r = await saveLeaderboardColumns(shopId, list);
    message.show(pageMessage(r));
    if (r.ok) setDraft([...list]);
  };
  return (
    <div className="settings-subsection" role="group" aria-label="Leaderboard columns">
      <h4>Leaderboard columns</h4>
      <p>
        Show, hide, rename, and reorder every Staff → Leaderboard column (activity counts and <strong>£</strong> columns). Rank and staff
        name stay fixed on the left. Use ↑ ↓ to change order, then Save.
      </p>
      {message.text && <p role={message.text.kind === "error" ? "alert" : "status"}>{message.text.text}</p>}
      <ol className="settings-plain-list">
        {columns.map((c, i) => (
          <li key={c.id} className="till-row">
            <button type="button" aria-label="Move up" disabled={i === 0} onClick={() => move(i, -1)}>
              ↑
            </button>
            <button type="button" aria-label="Move down" disabled={i === columns.length - 1} onClick={() => move(i, 1)}>
              ↓
            </button>
            <span>{i + 1}</span>
            <input aria-label="Column label" value={c.label} onChange={(e) => change(i, { ...c, label: e.target.value })} />
            <select aria-label="Column kind" value={c.kind} onChange={(e) => change(i, withKind(c, e.target.value as LeaderboardKind))}>
              {LEADERBOARD_KINDS.map(([k, label]) => (
                <option key={k} value={k}>
                  {label}
                </option>
              ))}
            </select>
            <small>{LEADERBOARD_KINDS.find(([k]) => k === c.kind)?.[2]}</small>
            <button type="button" aria-label="Remove column" onClick={() => put(columns.filter((_, j) => j !== i))}>
              ×
            </button>
            {c.kind === "category" && (
              <div className="settings-choice" role="group" aria-label={`${c.label} categories`}>
                {choices.map((cat) => {
                  const on = (c.categories ?? []).includes(cat);
                  return (
                    <button
                      key={cat}
                      type="button"
                      aria-pressed={on}
                      onClick={() =>
                        change(i, { ...c, categories: on ? (c.categories ?? []).filter((x) => x !== cat) : [...(c.categories ?? []), cat] })
                      }
                    >
                      {cat}
                    </button>
                  );
                })}
              </div>
            )}
          </li>
        ))}
      </ol>
      <button type="button" onClick={() => put([...columns, newLeaderboardColumn()])}>
        Add column
      </button>
      <button type="button" onClick={() => void save(DEFAULT_LEADERBOARD_COLUMNS.map((c) => ({ ...c })))}>
        Reset defaults
      </button>
      <button type="button" className="till-primary" disabled={columns.length === 0} onClick={() => void save(columns)}>
        Save columns
      </button>
    </div>
  );
}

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

function BundleRulesBlock({ shopId, state }: { shopId: string; state: SettingsFormState }) {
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
