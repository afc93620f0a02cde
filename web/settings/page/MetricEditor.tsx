// One staff performance metric being added or changed: its name, what it counts and its colour.
import { type StaffMetricConfig } from "../staffPerformance";

const METRIC_TYPES = [
  ["inventory_category", "Inventory Category"],
  ["inventory_item", "Inventory Item"],
  ["repair_item_category", "Repair items & extras"],
] as const;

export function MetricEditor({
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
