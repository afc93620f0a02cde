// Settings → People: the staff performance metrics, the leaderboard's columns and the repair
// accessory commission rules, each written straight to the back-end.
import { useCallback, useEffect, useState } from "react";
import { useSettings } from "../SettingsProvider";
import {
  deactivateStaffMetricConfig,
  LEADERBOARD_KINDS,
  loadStaffMetricConfigs,
  newLeaderboardColumn,
  newMetric,
  parseLeaderboardColumns,
  saveLeaderboardColumns,
  saveStaffMetricConfig,
  withKind,
  DEFAULT_LEADERBOARD_COLUMNS,
  type LeaderboardColumn,
  type LeaderboardKind,
  type StaffMetricConfig,
} from "../staffPerformance";
import { pageMessage, type SettingsFormState } from "./useSettingsForm";
import "./blocks.css";
import { strings, useFleetingMessage } from "./staffPerformanceParts";
import { BundleRulesBlock } from "./BundleRulesBlock";
import { MetricEditor } from "./MetricEditor";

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
