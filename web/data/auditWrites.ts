// Stock and inventory audit trails.
import { generateUuid, nowIso } from "./db";
import type { Tables } from "./rows";
import { runInBackground, supabase } from "./supabase";

export interface StockAuditEntry {
  id?: string;
  created_at?: string;
  shop_id: string;
  inventory_id: string;
  item_name?: string | null;
  barcode?: string | null;
  previous_stock?: number;
  new_stock?: number;
  adjustment?: number;
  reason?: string;
  staff_id?: string | null;
  staff_name?: string | null;
  source?: string;
  batch_id?: string | null;
  [extra: string]: unknown;
}

export function buildStockAuditRow(entry: StockAuditEntry): Record<string, unknown> {
  const previous = typeof entry.previous_stock === "number" ? entry.previous_stock : 0;
  const next = typeof entry.new_stock === "number" ? entry.new_stock : 0;
  return {
    ...entry,
    id: entry.id || generateUuid(),
    created_at: entry.created_at || nowIso(),
    shop_id: entry.shop_id,
    inventory_id: entry.inventory_id,
    item_name: entry.item_name ?? null,
    barcode: entry.barcode ?? null,
    previous_stock: previous,
    new_stock: next,
    adjustment: typeof entry.adjustment === "number" ? entry.adjustment : next - previous,
    reason: entry.reason ?? "",
    staff_id: entry.staff_id ?? null,
    staff_name: entry.staff_name ?? null,
    source: entry.source ?? "sale",
    batch_id: entry.batch_id ?? null,
  };
}

export interface InventoryAuditEntry {
  shop_id: string;
  inventory_id?: string | null;
  event_type?: string | null;
  staff_id?: string | null;
  staff_name?: string | null;
  staff_role?: string | null;
  item_name?: string | null;
  barcode?: string | null;
  old_values?: Record<string, unknown> | null;
  new_values?: Record<string, unknown> | null;
  changed_fields?: string[] | null;
  reason?: string | null;
  previous_stock?: number | null;
  new_stock?: number | null;
  adjustment?: number | null;
  batch_id?: string | null;
  source?: string | null;
}

export function changedFields(entry: InventoryAuditEntry): string[] | null {
  if (entry.changed_fields) return entry.changed_fields;
  if (!entry.old_values || !entry.new_values) return null;
  const keys = new Set([...Object.keys(entry.old_values), ...Object.keys(entry.new_values)]);
  return [...keys].filter((k) => JSON.stringify(entry.old_values![k]) !== JSON.stringify(entry.new_values![k]));
}

export function logInventoryAudit(entry: InventoryAuditEntry): void {
  const row = {
    shop_id: entry.shop_id,
    inventory_id: entry.inventory_id ?? null,
    event_type: entry.event_type ?? null,
    staff_id: entry.staff_id ?? null,
    staff_name: entry.staff_name ?? null,
    staff_role: entry.staff_role ?? null,
    item_name: entry.item_name ?? null,
    barcode: entry.barcode ?? null,
    old_values: entry.old_values ?? null,
    new_values: entry.new_values ?? null,
    changed_fields: changedFields(entry),
    reason: entry.reason ?? null,
    previous_stock: entry.previous_stock ?? null,
    new_stock: entry.new_stock ?? null,
    adjustment: entry.adjustment ?? null,
    batch_id: entry.batch_id ?? null,
    source: entry.source ?? "manual",
  };
  runInBackground(`inventory-audit:${entry.inventory_id || "na"}`, async () => {
    const { error } = await supabase.from("inventory_audit_log").insert(row);
    if (error) throw new Error(error.message);
  });
}

/** The product facts the audit trail records before and after a change (not its commission set-up or photo). */
const INVENTORY_AUDIT_FIELDS = [
  "barcode",
  "item_name",
  "category",
  "condition",
  "cost_price",
  "retail_price",
  "stock_level",
  "low_stock_threshold",
  "supplier_name",
  "supplier_sku",
  "description",
  "tax_included",
  "pos_service_id",
  "is_variable_price",
  "custom_metadata",
] as const satisfies readonly (keyof Tables<"inventory">)[];

export function pickInventoryAuditFields(item: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of INVENTORY_AUDIT_FIELDS) if (k in item) out[k] = item[k];
  return out;
}
