// Low stock and reordering: the flags an item keeps in its `custom_metadata`
// while it is on order or dropped from the to-order list, and the rules the
// list, its filters and the low-stock panel share.
import { isLowStock, isStockUntracked, type StockItem } from "../stock/catalogue";

export interface ReorderFlag {
  on_order: true;
  ordered_at: string;
  ordered_qty: number;
  ordered_by_staff_id: string | null;
  ordered_by_staff_name: string | null;
  note: null;
}

type Metadata = Record<string, unknown>;

export function metadataOf(item: Pick<StockItem, "custom_metadata">): Metadata {
  const m = item.custom_metadata;
  return m && typeof m === "object" && !Array.isArray(m) ? m : {};
}

export function reorderOf(item: Pick<StockItem, "custom_metadata">): Partial<ReorderFlag> | null {
  const r = metadataOf(item).reorder;
  return r && typeof r === "object" ? (r as Partial<ReorderFlag>) : null;
}

export function isOnOrder(item: Pick<StockItem, "custom_metadata">): boolean {
  return reorderOf(item)?.on_order === true;
}

export function isReorderDismissed(item: Pick<StockItem, "custom_metadata">): boolean {
  return metadataOf(item).reorder_dismissed === true;
}

type Levels = Pick<StockItem, "custom_metadata" | "stock_level" | "low_stock_threshold">;

/** Units short of the warning level; 0 when there are enough. */
export function stockDeficit(item: Levels): number {
  const threshold = Number(item.low_stock_threshold ?? 5) || 0;
  return Math.max(0, threshold - (Number(item.stock_level) || 0));
}

export function isOut(item: Pick<StockItem, "custom_metadata" | "stock_level">): boolean {
  return !isStockUntracked(item) && (Number(item.stock_level) || 0) <= 0;
}

/** Low, not on order and not dropped from the to-order list. */
export function needsReorder(item: Levels): boolean {
  return isLowStock(item) && !isOnOrder(item) && !isReorderDismissed(item);
}

/** How many to order: the whole part of what was typed, else the deficit, and at least 1. */
export function orderQuantity(given: unknown, item: Levels): number {
  const typed = Math.floor(Number(given));
  if (Number.isFinite(typed) && typed >= 1) return typed;
  return Math.max(1, stockDeficit(item));
}

export type StockStatus = "Not counted" | "Out" | "On order" | "Low" | "OK";

export function stockStatus(item: Levels): StockStatus {
  if (isStockUntracked(item)) return "Not counted";
  if (isOut(item)) return "Out";
  if (isOnOrder(item)) return "On order";
  if (isLowStock(item)) return "Low";
  return "OK";
}

export const STOCK_FILTERS = ["OK", "Low Stock", "Needs reorder", "On order", "Out of Stock"] as const;
export type StockFilter = (typeof STOCK_FILTERS)[number];

export function matchesStockFilter(item: Levels, filter: StockFilter | "" | null | undefined): boolean {
  switch (filter) {
    case "OK":
      return isStockUntracked(item) || (!isLowStock(item) && !isOut(item));
    case "Low Stock":
      return isLowStock(item) && !isOut(item);
    case "Needs reorder":
      return needsReorder(item);
    case "On order":
      return isOnOrder(item);
    case "Out of Stock":
      return isOut(item);
    default:
      return true;
  }
}

type Ordered = Levels & { item_name?: unknown; supplier_name?: unknown; shownSupplier?: string };

const supplierOf = (i: Ordered) => String(i.shownSupplier ?? i.supplier_name ?? "").trim();
// One collator for every comparison: a localeCompare given a locale sets one up at each call.
const textOrder = new Intl.Collator("en-GB", { sensitivity: "base" });
const byText = (a: string, b: string) => textOrder.compare(a, b);

/** The order staff work a to-order list in: supplier by supplier (items without one last), then by name. */
export function lowStockOrder(a: Ordered, b: Ordered): number {
  const sa = supplierOf(a);
  const sb = supplierOf(b);
  if (!sa !== !sb) return sa ? -1 : 1;
  return byText(sa, sb) || byText(String(a.item_name ?? ""), String(b.item_name ?? ""));
}

/** The items of the low-stock panel: low and not dropped from the list. */
export function lowStockItems<T extends Ordered>(items: readonly T[]): T[] {
  return items.filter((i) => isLowStock(i) && !isReorderDismissed(i));
}

/** The panel's two tabs of its items in `lowStockOrder`: split by whether they are on order. */
export function lowStockTabs<T extends Ordered>(low: readonly T[]): { needsOrder: T[]; onOrder: T[] } {
  return { needsOrder: low.filter((i) => !isOnOrder(i)), onOrder: low.filter((i) => isOnOrder(i)) };
}

/** The low-stock panel's two tabs: low items not dropped from the list, split by whether they are on order. */
export function lowStockPanel<T extends Ordered>(items: readonly T[]): { needsOrder: T[]; onOrder: T[] } {
  return lowStockTabs(lowStockItems(items).sort(lowStockOrder));
}

/** The item's metadata once marked on order. */
export function markedOrdered(item: Levels, qty: unknown, staff: { id?: string | null; name?: string | null }, now: string): Metadata {
  const reorder: ReorderFlag = {
    on_order: true,
    ordered_at: now,
    ordered_qty: orderQuantity(qty, item),
    ordered_by_staff_id: staff.id ?? null,
    ordered_by_staff_name: staff.name ?? null,
    note: null,
  };
  return { ...metadataOf(item), reorder };
}

/** The item's metadata once dropped from the to-order list. */
export function dismissed(item: Pick<StockItem, "custom_metadata">, now: string): Metadata {
  const { reorder: _reorder, ...rest } = metadataOf(item);
  return { ...rest, reorder_dismissed: true, reorder_dismissed_at: now };
}
