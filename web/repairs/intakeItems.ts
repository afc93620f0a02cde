// The repair work, parts and accessories of an intake: a picked or scanned
// stock item or till tile as a line, lines of the same item and price joined,
// and the totals the form shows under them.
import { formatCurrency } from "../settings/formatting";
import { NOTHING } from "../shared/money";
import { normalizeScanCode } from "../shared/scanCodes";
import {
  indexTiles,
  matchesSearch,
  normalizeScanFormat,
  shouldIgnoreScan,
  tileItemMap,
  type Catalogue,
  type StockItem,
  type Tile,
} from "../stock/catalogue";
import { itemPassesKind, type PickerCategoryConfig, type PickerKind } from "../sale/itemPicker";
import { sumRepairItems } from "./repairMoney";
import type { RepairItem, StaffRef } from "./repairRecord";

export const ADD_ITEMS_NEEDS_STAFF = "Enter your staff PIN first to add repair items.";
const NOT_REPAIR_OR_ACCESSORY = "This product is not in your repair work or accessory categories (Settings → Inventory).";

const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export interface PickedLine {
  inventoryId: string;
  name: string;
  /** The catalogue price the picker gave, if any. */
  listPrice?: number | null;
  /** A price typed at the price prompt, if any. */
  price?: number | null;
  retailPrice?: number | null;
  qty?: number | null;
  kind?: PickerKind | null;
  category?: string | null;
  itemCategory?: string | null;
}

export interface LineContext {
  openTab: PickerKind | null;
  repairCategory: string | null;
  staff: StaffRef;
  now?: string;
}

/** Adds a picked line: the same item at the same price and kind gains the quantity, anything else is a new line. */
export function addRepairLine(items: readonly RepairItem[], pick: PickedLine, ctx: LineContext): RepairItem[] {
  const qty = Math.max(1, Math.trunc(finite(pick.qty) ?? 1) || 1);
  const listPrice = finite(pick.listPrice) ?? finite(pick.retailPrice) ?? 0;
  const price = finite(pick.price) ?? finite(pick.listPrice) ?? finite(pick.retailPrice) ?? 0;
  const kind: PickerKind = pick.kind ?? ctx.openTab ?? "repair";
  const category = pick.category || pick.itemCategory || (kind === "repair" ? ctx.repairCategory : null) || null;
  const same = items.findIndex(
    (i) => i.inventory_id === pick.inventoryId && Math.abs((finite(i.price) ?? 0) - price) <= NOTHING && (i.item_kind ?? "repair") === kind,
  );
  if (same >= 0) return items.map((i, n) => (n === same ? { ...i, qty: (finite(i.qty) ?? 1) + qty } : i));
  return [
    ...items,
    {
      inventory_id: pick.inventoryId,
      name: pick.name,
      category,
      qty,
      price,
      list_price: listPrice > NOTHING ? listPrice : null,
      added_at: ctx.now ?? new Date().toISOString(),
      added_by_staff_id: ctx.staff.id,
      added_by_staff_name: ctx.staff.name,
      item_kind: kind,
    },
  ];
}

/** A stock item as a picked line. */
export function stockLine(
  item: StockItem,
  detail: { listPrice?: number; displayName?: string; category?: string | null; itemKind?: PickerKind },
): PickedLine {
  return {
    inventoryId: item.id,
    name: detail.displayName || item.item_name,
    listPrice: detail.listPrice ?? (item.is_variable_price ? 0 : finite(item.retail_price)),
    retailPrice: finite(item.retail_price),
    kind: detail.itemKind ?? null,
    category: detail.category ?? null,
    itemCategory: item.category,
  };
}

/** A till tile as a picked line: its id behind "pos:", its price when it has one. */
export function tileLine(tile: Tile, detail: { displayName?: string; category?: string | null; itemKind?: PickerKind }): PickedLine {
  const price = finite(tile.price);
  return {
    inventoryId: `pos:${tile.id}`,
    name: detail.displayName || tile.name,
    listPrice: price !== null && price > 0 ? price : null,
    kind: detail.itemKind ?? null,
    category: detail.category ?? null,
  };
}

/** A line's quantity stepped by one, never below 1. */
export function stepQuantity(items: readonly RepairItem[], index: number, by: 1 | -1): RepairItem[] {
  return items.map((i, n) => (n === index ? { ...i, qty: Math.max(1, (finite(i.qty) ?? 1) + by) } : i));
}

export function setUnitPrice(items: readonly RepairItem[], index: number, price: number): RepairItem[] {
  return items.map((i, n) => (n === index ? { ...i, price: Number.isFinite(price) && price >= 0 ? price : 0 } : i));
}

export interface IntakeTotals {
  work: number;
  accessories: number;
  combined: number;
  /** The amount the customer pays: the repair work (or the typed quote without any) plus accessories. */
  customerTotal: number;
  /** The caption under the customer total. */
  caption: string;
}

export function intakeTotals(items: unknown, quote: unknown, currency = "GBP"): IntakeTotals {
  const work = sumRepairItems(items, "repair");
  const accessories = sumRepairItems(items, "accessory");
  const typed = finite(quote) ?? 0;
  const hasWork = work > NOTHING;
  const customerTotal = (hasWork ? work : typed) + accessories;
  const caption = `${hasWork ? "Repair work" : "Repair quote"}${accessories > NOTHING ? ` + accessories ${formatCurrency(accessories, currency)}` : ""}.`;
  return { work, accessories, combined: work + accessories, customerTotal, caption };
}

/** The quote field's typed text: digits and one point. */
export function cleanQuoteText(typed: string): string {
  return typed.replace(/[^0-9.]/g, "").replace(/(\..*)\./g, "$1");
}

/** The till tiles each stock item is linked to. */
function tilesByItem(catalogue: Catalogue): Map<string, string[]> {
  const out = new Map<string, string[]>();
  for (const [tileId, itemIds] of tileItemMap(catalogue.items, catalogue.links))
    for (const id of itemIds) out.set(id, [...(out.get(id) ?? []), tileId]);
  return out;
}

export type ScanOutcome =
  | { kind: "ignored" }
  | { kind: "not-found"; message: string }
  | { kind: "refused"; message: string }
  | { kind: "prompt"; item: StockItem; itemKind: PickerKind }
  | { kind: "add"; item: StockItem; itemKind: PickerKind };

/** What a scanned code does in the form: nothing for tickets, receipts and codes of another format, else its item. */
export function scannedIntakeItem(
  code: string,
  catalogue: Catalogue,
  options: { scanFormat: unknown; pickers: PickerCategoryConfig | null; openTab: PickerKind | null },
): ScanOutcome {
  const norm = normalizeScanCode(code);
  if (!norm || norm.startsWith("TKT") || norm.startsWith("RCP") || shouldIgnoreScan(code, normalizeScanFormat(options.scanFormat)))
    return { kind: "ignored" };
  const wanted = code.trim().toLowerCase();
  const item = catalogue.items.find((i) => typeof i.barcode === "string" && i.barcode.trim().toLowerCase() === wanted);
  if (!item) return { kind: "not-found", message: `Barcode not found: ${code.trim()}` };
  const index = indexTiles(catalogue.tiles);
  const linked = tilesByItem(catalogue);
  const asRepair = itemPassesKind(item, "repair", options.pickers, index, linked);
  const asAccessory = itemPassesKind(item, "accessory", options.pickers, index, linked);
  if (!asRepair && !asAccessory) return { kind: "refused", message: NOT_REPAIR_OR_ACCESSORY };
  const itemKind: PickerKind = options.openTab === "accessory" && asAccessory ? "accessory" : asRepair ? "repair" : "accessory";
  return item.is_variable_price ? { kind: "prompt", item, itemKind } : { kind: "add", item, itemKind };
}

const QUICK_SEARCH_LIMIT = 12;

/** The quick search: stock items whose name, barcode, category, description or linked tile contain every word. */
export function quickItemSearch(catalogue: Catalogue, query: string): StockItem[] {
  if (!query.trim()) return [];
  const index = indexTiles(catalogue.tiles);
  const tilesOf = tilesByItem(catalogue);
  const out: StockItem[] = [];
  for (const i of catalogue.items) {
    const tiles = tilesOf.get(i.id) ?? [];
    if (
      matchesSearch(query, [
        i.item_name,
        i.barcode,
        i.category,
        i.description,
        ...tiles.flatMap((t) => [index.displayName(t), index.fullPath(t)]),
      ])
    )
      out.push(i);
    if (out.length >= QUICK_SEARCH_LIMIT) break;
  }
  return out;
}
