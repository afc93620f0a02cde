// The stock list of the inventory page: the shop's local items with the
// suppliers of their batches, the search, the filters, the sort and the
// scanned-code lookup. Reads only; every change goes through the movement,
// save, import and delete modules.
import { readShopNewest, repositories } from "../data/storage";
import { sameCategory } from "../settings/categories";
import { mapInSlices } from "../shared/pageTurn";
import type { StockItem } from "../stock/catalogue";
import { matchesStockFilter, type StockFilter } from "./reorder";

export interface InventoryRow extends StockItem {
  /** Suppliers of the batches that still hold stock, in batch order, each once. */
  batchSuppliers: string[];
  latestBatchSupplier: string | null;
  /** The batch suppliers joined, else the item's own supplier. */
  shownSupplier: string;
  /** Name, barcode, description, supplier and category, folded for searching. */
  searchText: string;
}

/** Lower case, accents and punctuation taken out, blanks collapsed. */
function foldForSearch(text: string): string {
  return text
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();
}

interface BatchLike {
  inventory_id?: unknown;
  qty_remaining?: unknown;
  received_at?: unknown;
  supplier_name?: unknown;
}

export function withSupplierExtras(items: readonly StockItem[], batches: readonly BatchLike[]): InventoryRow[] {
  return items.map(supplierExtras(batches));
}

/** What makes an item a list row, with these batches. */
function supplierExtras(batches: readonly BatchLike[]): (item: StockItem) => InventoryRow {
  const byItem = new Map<string, BatchLike[]>();
  for (const b of batches) {
    if (!(Number(b.qty_remaining) > 0)) continue;
    const key = String(b.inventory_id);
    (byItem.get(key) ?? byItem.set(key, []).get(key)!).push(b);
  }
  return (item) => {
    const held = (byItem.get(item.id) ?? []).sort((a, b) => String(a.received_at ?? "").localeCompare(String(b.received_at ?? "")));
    const named = held.map((b) => String(b.supplier_name ?? "").trim()).filter(Boolean);
    const batchSuppliers = [...new Set(named)];
    const shownSupplier = batchSuppliers.length ? batchSuppliers.join(", ") : String(item.supplier_name ?? "").trim();
    return {
      ...item,
      batchSuppliers,
      latestBatchSupplier: named.length ? named[named.length - 1] : null,
      shownSupplier,
      searchText: foldForSearch(
        [item.item_name, item.barcode, item.description, shownSupplier, item.supplier_name, item.category].filter(Boolean).join(" "),
      ),
    };
  };
}

/** Every supplier name of the rows, for the filter, in order. */
export function suppliersOf(rows: readonly InventoryRow[], also: readonly string[] = []): string[] {
  const suppliers = new Set<string>(also);
  for (const r of rows) {
    for (const s of r.batchSuppliers) suppliers.add(s);
    const own = String(r.supplier_name ?? "").trim();
    if (own) suppliers.add(own);
  }
  return [...suppliers].sort((a, b) => a.localeCompare(b));
}

/** The shop's local items with their supplier extras, and every supplier name for the filter. */
export async function loadInventoryList(shopId: string): Promise<{ rows: InventoryRow[]; suppliers: string[] }> {
  const [items, batches] = await Promise.all([repositories.inventory.shopRows(shopId), repositories.stockBatches.shopRows(shopId)]);
  // Built in slices, the page drawn between them: a big shop's rows would hold it up.
  const rows = (await mapInSlices(items as StockItem[], supplierExtras(batches))) ?? [];
  return { rows, suppliers: suppliersOf(rows) };
}

/** Rows of a first screen read by the name index: the first of the shop's items with their batches. */
export async function loadInventoryFirstRows(shopId: string, first = 100): Promise<InventoryRow[]> {
  const items = (await readShopNewest("inventory", shopId, first, "[shop_id+item_name]", true)) as StockItem[];
  const ids = items.map((i) => i.id);
  const batches = ids.length ? await repositories.stockBatches.whereAnyOf("inventory_id", ids) : [];
  return withSupplierExtras(items, batches);
}

/**
 * The list rows of these items alone, read by id with their batches by item:
 * what a list needs after a write of some rows, without reading the store.
 * Ids of items no longer here (or of another shop) are answered in `gone`.
 */
export async function loadInventoryRows(shopId: string, ids: readonly string[]): Promise<{ rows: InventoryRow[]; gone: string[] }> {
  const [items, batches] = await Promise.all([
    repositories.inventory.getMany(ids),
    ids.length ? repositories.stockBatches.whereAnyOf("inventory_id", ids) : Promise.resolve([]),
  ]);
  const mine = (items as StockItem[]).filter((i) => i.shop_id === shopId);
  const found = new Set(mine.map((i) => i.id));
  return { rows: withSupplierExtras(mine, batches), gone: ids.filter((id) => !found.has(id)) };
}

/** `rows` with `changed` laid over them by id (new ones added at the end) and `gone` taken out. */
export function withRowsReplaced(
  rows: readonly InventoryRow[],
  changed: readonly InventoryRow[],
  gone: readonly string[] = [],
): InventoryRow[] {
  const fresh = new Map(changed.map((r) => [r.id, r]));
  const dropped = new Set(gone);
  const out: InventoryRow[] = [];
  for (const r of rows) {
    if (dropped.has(r.id)) continue;
    const c = fresh.get(r.id);
    out.push(c ?? r);
    fresh.delete(r.id);
  }
  out.push(...fresh.values());
  return out;
}

export interface InventoryFilters {
  search: string;
  category: string;
  supplier: string;
  stock: StockFilter | "";
}

export const NO_FILTERS: InventoryFilters = { search: "", category: "", supplier: "", stock: "" };

/** The words of a search as they are looked for in each row's folded text. */
export function inventorySearchWords(search: string): string[] {
  return foldForSearch(search).split(" ").filter(Boolean);
}

function matchesInventoryWords(r: InventoryRow, words: readonly string[]): boolean {
  return words.every((w) => r.searchText.includes(w));
}

export function filterInventory(rows: readonly InventoryRow[], f: InventoryFilters): InventoryRow[] {
  const words = inventorySearchWords(f.search);
  return rows.filter(
    (r) =>
      matchesInventoryWords(r, words) &&
      (!f.category || sameCategory(r.category, f.category)) &&
      (!f.supplier || r.shownSupplier === f.supplier || r.supplier_name === f.supplier) &&
      (!f.stock || matchesStockFilter(r, f.stock)),
  );
}

export type SortKey = "barcode" | "item_name" | "category" | "supplier" | "cost_price" | "retail_price" | "stock_level" | "status";

const TEXT_KEYS: Partial<Record<SortKey, (r: InventoryRow) => string>> = {
  barcode: (r) => String(r.barcode ?? ""),
  item_name: (r) => String(r.item_name ?? ""),
  category: (r) => String(r.category ?? ""),
  supplier: (r) => r.shownSupplier,
};

function numberOf(r: InventoryRow, key: SortKey): number {
  if (key === "status") return (Number(r.stock_level) || 0) < (Number(r.low_stock_threshold ?? 5) || 0) ? 0 : 1;
  return Number(r[key]) || 0;
}

/** The list's order by one column, for a sort of the rows. */
export function inventoryOrder(key: SortKey, ascending: boolean): (a: InventoryRow, b: InventoryRow) => number {
  const text = TEXT_KEYS[key];
  const collator = new Intl.Collator("en-GB", { sensitivity: "base", numeric: true });
  const compare = text
    ? (a: InventoryRow, b: InventoryRow) => collator.compare(text(a), text(b))
    : (a: InventoryRow, b: InventoryRow) => numberOf(a, key) - numberOf(b, key);
  const sign = ascending ? 1 : -1;
  return (a, b) => sign * compare(a, b);
}

export function sortInventory(rows: readonly InventoryRow[], key: SortKey, ascending: boolean): InventoryRow[] {
  return [...rows].sort(inventoryOrder(key, ascending));
}

/** The item with this barcode (any case); else, for 8 digits or more, the only item whose barcode is one character longer and ends with it. */
export function findItemByScannedCode<T extends Pick<StockItem, "barcode">>(items: readonly T[], code: string): T | null {
  const wanted = code.trim().toLowerCase();
  if (!wanted) return null;
  const exact = items.find((i) => String(i.barcode ?? "").toLowerCase() === wanted);
  if (exact) return exact;
  if (!/^\d{8,}$/.test(wanted)) return null;
  const longer = items.filter((i) => {
    const b = String(i.barcode ?? "").toLowerCase();
    return b.length === wanted.length + 1 && b.endsWith(wanted);
  });
  return longer.length === 1 ? longer[0] : null;
}
