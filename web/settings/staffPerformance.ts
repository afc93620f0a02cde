// The staff performance settings: metric targets (their own table), the leaderboard's columns and
// the repair accessory bundle rules (settings columns saved on their own). The staff page reads the
// same shapes through these readers.
import { shownBackendError } from "../data/backendErrors";
import { errorMessage, nowIso, remoteTable, repositories } from "../data/storage";
import { saveSettingsColumns } from "./securitySettings";
import { fail, ok, type Result } from "../shared/result";

export interface StaffMetricConfig {
  id?: string;
  shop_id: string;
  metric_type: "inventory_category" | "inventory_item" | "repair_item_category";
  target_id: string;
  target_name: string;
  target_value: number;
  period: "daily" | "weekly" | "monthly";
  chart_type: "bar" | "line" | "pie";
  color: string;
  sort_order: number;
  is_active: boolean;
}

const METRIC_COLOR = "#10b981";

export function newMetric(shopId: string): StaffMetricConfig {
  return {
    shop_id: shopId,
    metric_type: "inventory_category",
    target_id: "",
    target_name: "",
    target_value: 10,
    period: "monthly",
    chart_type: "bar",
    color: METRIC_COLOR,
    sort_order: 0,
    is_active: true,
  };
}

/** The shop's active metric targets in their order. */
export async function loadStaffMetricConfigs(shopId: string): Promise<Result<StaffMetricConfig[]>> {
  try {
    const { data, error } = await remoteTable("staff_metric_configs")
      .select("*")
      .eq("shop_id", shopId)
      .eq("is_active", true)
      .order("sort_order");
    if (error) return fail(error.message);
    return ok((data ?? []) as StaffMetricConfig[]);
  } catch (err) {
    return fail(errorMessage(err));
  }
}

/** The row a metric writes, with the defaults for what is missing. */
export function metricRow(m: StaffMetricConfig) {
  const target = m.target_id.trim();
  const value = Math.trunc(Number(m.target_value));
  return {
    ...(m.id ? { id: m.id } : {}),
    shop_id: m.shop_id,
    metric_type: m.metric_type || "inventory_category",
    target_id: target,
    target_name: m.target_name.trim() || target,
    target_value: Number.isFinite(value) ? value : 0,
    period: m.period || "monthly",
    chart_type: m.chart_type || "bar",
    color: m.color || METRIC_COLOR,
    sort_order: Math.trunc(Number(m.sort_order)) || 0,
    is_active: m.is_active !== false,
    updated_at: nowIso(),
  };
}

export async function saveStaffMetricConfig(m: StaffMetricConfig): Promise<Result<StaffMetricConfig>> {
  if (!m.target_id.trim()) return fail("Please select a target.");
  try {
    const { data, error } = await remoteTable("staff_metric_configs").upsert(metricRow(m)).select().single();
    if (error || !data) return fail(error?.message ?? "The metric was not saved.");
    return ok(data as StaffMetricConfig);
  } catch (err) {
    return fail(errorMessage(err));
  }
}

export async function deactivateStaffMetricConfig(shopId: string, id: string): Promise<Result<null>> {
  const { error } = await remoteTable("staff_metric_configs")
    .update({ is_active: false, updated_at: nowIso() })
    .eq("shop_id", shopId)
    .eq("id", id);
  return error ? fail(shownBackendError(error)) : ok(null);
}

export const LEADERBOARD_KINDS = [
  ["booked", "Booked", "Repairs booked in by this staff"],
  ["ready", "Ready", "Repairs marked ready by this staff"],
  ["collected", "Collected", "Repairs marked collected by this staff"],
  ["payments", "Payments", "Repair payments processed by this staff"],
  ["items_added", "Items Added", "Products added on repair tickets"],
  ["extras", "Extras", "Legacy repair extras toggles"],
  ["repair_labour", "Repair labour £", "Labour / deposit lines on a repair"],
  ["repair_accessories", "Accessories £", "Products sold with a repair"],
  ["retail", "Retail £", "Sales with no repair link"],
  ["total", "Total £", "Sum of all line revenue for that staff"],
  ["category", "Category £", "Pick inventory categories below"],
] as const;

export type LeaderboardKind = (typeof LEADERBOARD_KINDS)[number][0];

export interface LeaderboardColumn {
  id: string;
  label: string;
  kind: LeaderboardKind;
  categories?: string[];
}

export const DEFAULT_LEADERBOARD_COLUMNS: readonly LeaderboardColumn[] = [
  { id: "booked", label: "Booked", kind: "booked" },
  { id: "ready", label: "Ready", kind: "ready" },
  { id: "collected", label: "Collected", kind: "collected" },
  { id: "payments", label: "Payments", kind: "payments" },
  { id: "items_added", label: "Items Added", kind: "items_added" },
  { id: "extras", label: "Extras", kind: "extras" },
  { id: "repair", label: "Repair £", kind: "repair_labour" },
  { id: "accessories", label: "Accessories £", kind: "repair_accessories" },
  { id: "retail", label: "Retail £", kind: "retail" },
  { id: "total", label: "Total £", kind: "total" },
];

const KINDS = new Set<string>(LEADERBOARD_KINDS.map(([k]) => k));
const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

/** The stored leaderboard setting: its mode and columns, the defaults when there are none. */
export function parseLeaderboardColumns(value: unknown): { mode: "line" | "transaction"; columns: LeaderboardColumn[] } {
  const v = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const columns: LeaderboardColumn[] = [];
  for (const c of Array.isArray(v.columns) ? v.columns : []) {
    if (!c || typeof c !== "object") continue;
    const e = c as Record<string, unknown>;
    if (typeof e.id !== "string" || !KINDS.has(String(e.kind))) continue;
    const kind = e.kind as LeaderboardKind;
    columns.push({
      id: e.id,
      label: typeof e.label === "string" ? e.label : e.id,
      kind,
      ...(kind === "category" ? { categories: texts(e.categories) } : {}),
    });
  }
  return {
    mode: v.mode === "transaction" ? "transaction" : "line",
    columns: columns.length ? columns : DEFAULT_LEADERBOARD_COLUMNS.map((c) => ({ ...c })),
  };
}

/** A column after its kind changes: a category column keeps its categories, any other drops them. */
export function withKind(column: LeaderboardColumn, kind: LeaderboardKind): LeaderboardColumn {
  const { categories, ...rest } = column;
  return kind === "category" ? { ...rest, kind, categories: categories ?? [] } : { ...rest, kind };
}

export function newLeaderboardColumn(now = Date.now()): LeaderboardColumn {
  return { id: `col-${now}`, label: "New column", kind: "category", categories: [] };
}

/** Saves one settings column on its own and copies it into this device's settings row. */
async function saveOwnColumn(shopId: string, column: string, value: unknown): Promise<Result> {
  const saved = await saveSettingsColumns(shopId, { [column]: value });
  if (!saved.ok) return saved;
  const [local] = await repositories.shopSettings.shopRows(shopId);
  if (local) await repositories.shopSettings.patchLocal(String(local.id), { [column]: value });
  return ok();
}

export async function saveLeaderboardColumns(shopId: string, columns: readonly LeaderboardColumn[]): Promise<Result<string>> {
  const r = await saveOwnColumn(shopId, "staff_leaderboard_columns", { mode: "line", columns });
  return r.ok ? ok("Leaderboard columns saved") : fail(r.error || "Failed to save");
}

export interface BundleTarget {
  id: string;
  source: "pos" | "category" | "inventory";
  label: string;
}

export interface BundleRule {
  id: string;
  label: string;
  enabled: boolean;
  trigger_targets: BundleTarget[];
  bonus_targets: BundleTarget[];
  trigger_amount: number;
  bonus_amount: number;
  commission_per_unit: boolean;
  trigger_max_units_per_sale?: number;
  bonus_max_units_per_sale?: number;
}

const positive = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : undefined;
};
const money = (v: unknown, fallback: number) => {
  const n = Number(v);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
};

function targetsOf(v: unknown): BundleTarget[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((t) => {
    if (!t || typeof t !== "object") return [];
    const e = t as Record<string, unknown>;
    if (typeof e.id !== "string" || !e.id) return [];
    const source = e.source === "pos" || e.source === "inventory" ? e.source : "category";
    return [{ id: e.id, source, label: typeof e.label === "string" ? e.label : e.id }];
  });
}

/** The stored bundle rules, each with its defaults. */
export function normalizeBundleRules(value: unknown): BundleRule[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((r) => {
    if (!r || typeof r !== "object") return [];
    const e = r as Record<string, unknown>;
    if (typeof e.id !== "string" || !e.id) return [];
    const triggerMax = positive(e.trigger_max_units_per_sale);
    const bonusMax = positive(e.bonus_max_units_per_sale);
    return [
      {
        id: e.id,
        label: typeof e.label === "string" && e.label ? e.label : "Bundle",
        enabled: e.enabled !== false,
        trigger_targets: targetsOf(e.trigger_targets),
        bonus_targets: targetsOf(e.bonus_targets),
        trigger_amount: money(e.trigger_amount, 0),
        bonus_amount: money(e.bonus_amount, 0),
        commission_per_unit: e.commission_per_unit === true,
        ...(triggerMax ? { trigger_max_units_per_sale: triggerMax } : {}),
        ...(bonusMax ? { bonus_max_units_per_sale: bonusMax } : {}),
      },
    ];
  });
}

export function bundleRuleId(now = Date.now(), random = Math.random): string {
  const tail = Array.from({ length: 5 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `bundle-${now.toString(36)}-${tail}`;
}

export function newBundleRule(): BundleRule {
  return {
    id: bundleRuleId(),
    label: "",
    enabled: true,
    trigger_targets: [],
    bonus_targets: [],
    trigger_amount: 1,
    bonus_amount: 0.5,
    commission_per_unit: false,
  };
}

export function bundlePresets(): BundleRule[] {
  const preset = (label: string, trigger: BundleTarget, bonus: BundleTarget): BundleRule => ({
    ...newBundleRule(),
    label,
    trigger_targets: [trigger],
    bonus_targets: [bonus],
  });
  return [
    preset(
      "Phone tempered glass + case",
      { id: "Tempered Glass", source: "category", label: "Tempered Glass (phone)" },
      { id: "Cases", source: "category", label: "Cases" },
    ),
    preset(
      "Tablet / iPad tempered glass + case",
      { id: "Tablet Tempered Glass", source: "category", label: "Tablet tempered glass" },
      { id: "Cases", source: "category", label: "Cases (with tablet glass)" },
    ),
  ];
}

/** A target list with one more target, unless the same id and source is there already. */
export function addTarget(list: readonly BundleTarget[], t: BundleTarget): BundleTarget[] {
  return list.some((x) => x.id === t.id && x.source === t.source) ? [...list] : [...list, t];
}

/** Whether a rule may be saved: a label and at least one trigger. */
export function checkBundleRule(rule: BundleRule): string | null {
  if (!rule.label.trim()) return "Enter a label for this rule.";
  if (rule.trigger_targets.length === 0) return "Add at least one trigger product (e.g. tempered glass).";
  return null;
}

/** The list with the rule in place of the one with its id, or appended. */
export function withRule(rules: readonly BundleRule[], rule: BundleRule): BundleRule[] {
  return rules.some((r) => r.id === rule.id) ? rules.map((r) => (r.id === rule.id ? rule : r)) : [...rules, rule];
}

export async function saveBundleRules(shopId: string, rules: readonly BundleRule[]): Promise<Result<string>> {
  const r = await saveOwnColumn(shopId, "commission_bundle_rules", rules);
  return r.ok ? ok("Repair commission rules saved.") : fail(r.error ?? "Failed to save");
}

/** One line of the rule list. */
export function bundleRuleSummary(rule: BundleRule): string {
  const labels = (list: BundleTarget[]) => (list.length ? list.map((t) => t.label || t.id).join(", ") : "—");
  return [
    rule.enabled ? "" : "Off ",
    `${rule.label} — Trigger £${rule.trigger_amount.toFixed(2)}`,
    rule.bonus_targets.length ? ` · Bonus £${rule.bonus_amount.toFixed(2)} if trigger sold` : "",
    rule.commission_per_unit ? " · Per unit" : " · Once per sale",
    ` — Glass: ${labels(rule.trigger_targets)} · Case: ${labels(rule.bonus_targets)}`,
  ].join("");
}
