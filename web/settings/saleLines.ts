// Where a sold line belongs: its category path, read from its till tile, its stock
// item or its own name; and the till-tile paths these rules walk.
import { isAccessoriesCategory, normalizeCategory, ACCESSORIES } from "./categories";
import { roundMoney } from "../shared/money";
import { applyOrder, indexTileTree, moveBefore } from "../shared/tileTree";
import { isRepairCategoryName } from "../shared/repairCategory";
import { inventoryIdOfLine } from "../shared/stockLines";

export interface Tile {
  id: string;
  name: string;
  parent_id?: string | null;
  sort_order?: number | null;
  [key: string]: unknown;
}

export { inventoryIdOfLine, isRepairCategoryName };

const isRepairRoot = (name: string) => ["repair", "repairs"].includes(name.trim().toLowerCase());

export function repairCategoryName(categories: string[] | null | undefined, tiles: Tile[] | null | undefined): string {
  const fromSettings = (categories ?? []).find((c) => typeof c === "string" && isRepairRoot(c));
  if (fromSettings) return fromSettings.trim();
  const fromTiles = (tiles ?? []).find((t) => typeof t.name === "string" && isRepairRoot(t.name));
  return fromTiles ? fromTiles.name.trim() : "Repair";
}

export function parseLineName(name: string | null | undefined): { folders: string[]; productDetail: string } {
  const text = (name ?? "").trim();
  if (text === "") return { folders: [], productDetail: "" };
  const dashParts = text.split(/\s*[—–]\s*/);
  if (dashParts.length >= 2) {
    const head = dashParts[0];
    const folders = /[>›]/.test(head)
      ? head
          .split(/\s*[>›]\s*/)
          .map((s) => s.trim())
          .filter(Boolean)
      : [head.trim()];
    return { folders, productDetail: dashParts.slice(1).join(" — ").trim() };
  }
  if (!/[>›]/.test(text)) return { folders: [], productDetail: text };
  const segments = text
    .split(/\s*[>›]\s*/)
    .map((s) => s.trim())
    .filter(Boolean);
  if (segments.length <= 1) return { folders: [], productDetail: segments[0] ?? "" };
  return { folders: segments.slice(0, -1), productDetail: segments[segments.length - 1] };
}

function ancestors(tileId: string, tiles: Tile[]): Tile[] {
  return indexTileTree(tiles).ancestors(tileId);
}

export function tileFolderPath(tileId: string, tiles: Tile[], separator = " › "): string {
  return indexTileTree(tiles).pathOf(tileId, separator);
}

export function tileLabel(tileId: string, tiles: Tile[], name: string): string {
  const path = tileFolderPath(tileId, tiles);
  return path ? `${path} — ${name}` : name;
}

export function tileFullPath(tileId: string, tiles: Tile[]): string {
  return indexTileTree(tiles).fullPath(tileId);
}

export function tileFullPathWithDetail(tileId: string, tiles: Tile[], detail: string | null | undefined): string {
  const path = tileFullPath(tileId, tiles);
  if (path && detail) return `${path} > ${detail}`;
  return path || detail || "";
}

/** Moves a tile before a sibling and numbers the siblings 0…n−1; the same list when the move makes no sense. */
export function moveTileBefore(tiles: Tile[], movedId: string, targetId: string): Tile[] {
  const moved = tiles.find((t) => t.id === movedId);
  const target = tiles.find((t) => t.id === targetId);
  if (!moved || !target || movedId === targetId || (moved.parent_id ?? null) !== (target.parent_id ?? null)) return tiles;
  const siblings = tiles.filter((t) => (t.parent_id ?? null) === (moved.parent_id ?? null));
  return applyOrder(tiles, moveBefore(siblings, movedId, targetId));
}

export interface SoldLine {
  lineCategory?: string | null;
  lineName?: string | null;
  lineId?: string | null;
  catalogServiceId?: string | null;
  source?: string | null;
  lineKind?: string | null;
}

export interface CategoryPath {
  root: string;
  sub: string | null;
  pathKey: string;
}

const UNIT_SEPARATOR = "\u001f";
const GENERIC_FOLDERS = new Set(["service product", "service products", "products", "product", "pos", "retail", "shop", "till", "menu"]);

function makePath(root: string, sub: string | null): CategoryPath {
  const s = sub && sub.trim() !== "" ? sub : null;
  return { root, sub: s, pathKey: s ? `${root}${UNIT_SEPARATOR}${s}` : root };
}

function matchConfigured(name: string, categories: string[]): string {
  const normal = normalizeCategory(name);
  const found = categories.find((c) => typeof c === "string" && c.trim().toLowerCase() === normal.toLowerCase());
  if (found) return found.trim();
  return isAccessoriesCategory(normal) ? ACCESSORIES : normal;
}

export function resolveLineCategoryPath(
  line: SoldLine,
  stockById: Map<string, { category?: string | null }> | Record<string, { category?: string | null }>,
  tiles: Tile[] | null | undefined,
  categories: string[] | null | undefined,
): CategoryPath {
  const configured = categories ?? [];
  const name = line.lineName ?? "";
  if (line.lineKind === "trade_in" || (line.lineCategory ?? "").toLowerCase() === "trade-in" || /^trade[\s-]?in/i.test(name)) {
    return makePath("Trade-In", null);
  }
  const stock = (id: string) =>
    stockById instanceof Map ? stockById.get(id) : (stockById as Record<string, { category?: string | null }>)[id];

  let folders: string[] = [];
  let detail = "";
  const tileId = inventoryIdOfLine(line.catalogServiceId || (line.source === "service" ? line.lineId : null) || "");
  const tile = tileId && tiles ? tiles.find((t) => t.id === tileId) : undefined;
  if (tile && tiles) {
    folders = [...ancestors(tile.id, tiles).map((t) => t.name), tile.name];
    const dash = name.split(/\s*[—–]\s*/);
    if (dash.length >= 2) detail = dash.slice(1).join(" — ");
    else {
      const segments = name.split(/\s*[>›]\s*/).filter(Boolean);
      if (segments.length > folders.length) detail = segments[segments.length - 1];
    }
  } else {
    const parsed = parseLineName(name);
    folders = parsed.folders;
    detail = parsed.productDetail;
  }

  if (folders.length === 0) {
    const item = line.lineId ? stock(inventoryIdOfLine(line.lineId)) : undefined;
    const category = (item?.category ?? "").trim() || (line.lineCategory ?? "").trim();
    if (!category) return makePath("Uncategorised", detail || null);
    return makePath(matchConfigured(category, configured), detail || null);
  }

  let rootIndex = -1;
  for (let i = folders.length - 1; i >= 0; i--) {
    if (configured.some((c) => typeof c === "string" && c.trim().toLowerCase() === normalizeCategory(folders[i]).toLowerCase())) {
      rootIndex = i;
      break;
    }
  }
  if (rootIndex < 0) rootIndex = folders.length > 1 && GENERIC_FOLDERS.has(folders[0].trim().toLowerCase()) ? 1 : 0;
  const root = matchConfigured(folders[rootIndex], configured);
  const rest = folders.slice(rootIndex + 1).join(" › ");
  return makePath(root, rest || null);
}

export function repairCategoryPath(
  path: CategoryPath,
  categories: string[] | null | undefined,
  tiles: Tile[] | null | undefined,
  label?: string | null,
): CategoryPath {
  const r = repairCategoryName(categories, tiles);
  if (label) return repairTicketPath(r, label);
  if (path.root === r || isRepairRoot(path.root)) return makePath(r, path.sub);
  if (path.root === "Uncategorised" && !path.sub) return makePath(r, null);
  return makePath(r, [path.root, path.sub].filter(Boolean).join(" › "));
}

/** A repair ticket's place under the repair root, named `repairRoot` (as `repairCategoryName` gives it). */
export function repairTicketPath(repairRoot: string, label: string): CategoryPath {
  return makePath(repairRoot, label);
}

export function repairLineLabel(
  repair: { ticket_number?: string | null; device_make?: string | null; device_model?: string | null } | null | undefined,
  lineName?: string | null,
): string {
  if (repair) {
    // The make and model that say something, one space between (the figures name a ticket a repair).
    const make = repair.device_make && String(repair.device_make).trim() ? String(repair.device_make) : "";
    const model = repair.device_model && String(repair.device_model).trim() ? String(repair.device_model) : "";
    const device = (make && model ? `${make} ${model}` : make || model).trim();
    // A ticket number of spaces is none: a blank name would leave the ticket nowhere in the tree.
    const ticket = repair.ticket_number && String(repair.ticket_number).trim() ? repair.ticket_number : "";
    if (ticket && device) return `${ticket} — ${device}`;
    if (ticket) return ticket;
    if (device) return device;
  }
  const stripped = (lineName ?? "").replace(/^repair:\s*/i, "").trim();
  return stripped || "Repair ticket";
}

interface BreakdownEntry {
  method: string;
  label: string;
  amount: number;
  transactionCount: number;
}

const LABELS: Record<string, string> = {
  cash: "Cash",
  card: "Card",
  mixed: "Split",
  transfer: "Bank",
  invoice: "Invoice",
  warranty: "Warranty",
  unknown: "Unknown",
};
const ORDER = ["cash", "card", "mixed", "transfer", "invoice", "warranty", "unknown"];

/** What the payment figures read of one transaction. */
export interface PaymentFields {
  payment_method?: string | null;
  total?: number | null;
  splits?: { method?: string | null; amount?: number | null }[] | null;
  cash_amount?: number | null;
  card_amount?: number | null;
  is_warranty_claim?: boolean | null;
  type?: string | null;
}

/** One method's sums, and the last transaction it was counted for. */
interface MethodSum {
  amount: number;
  count: number;
  lastTx: number;
}

type Splits = readonly { method?: string | null; amount?: number | null }[] | null | undefined;

/**
 * Payment-method totals of transactions added one at a time, splits included: a caller walking its
 * rows for other sums adds each row's payment as it goes, and no row is copied into another object.
 */
export class PaymentSums {
  private readonly sums = new Map<string, MethodSum>();
  private tx = 0;

  /** Adds one transaction's payment (a warranty claim is left out by the caller). */
  add(
    paymentMethod: string | null | undefined,
    total: number,
    splits: Splits,
    cashAmount: number | null | undefined,
    cardAmount: number | null | undefined,
  ): void {
    const tx = ++this.tx;
    const method = (paymentMethod ?? "").toLowerCase() || "unknown";
    if (method === "mixed" && Array.isArray(splits) && splits.length > 0) {
      const sign = total < 0 ? -1 : 1;
      for (const s of splits) this.addTo((s.method ?? "unknown").toLowerCase(), sign * Math.abs(Number(s.amount ?? 0)), tx);
      return;
    }
    if (method === "mixed" && (cashAmount != null || cardAmount != null)) {
      const cash = Number(cashAmount ?? 0);
      const card = Number(cardAmount ?? 0);
      if (cash) this.addTo("cash", cash, tx);
      if (card) this.addTo("card", card, tx);
      const rest = total - cash - card;
      if (Math.abs(rest) >= 0.01) this.addTo("mixed", rest, tx);
      return;
    }
    this.addTo(method, total, tx);
  }

  // Transactions come one after another, so a method counts one when the last it met is another.
  private addTo(method: string, amount: number, tx: number): void {
    const m = method === "terminal" ? "card" : method;
    let e = this.sums.get(m);
    if (!e) this.sums.set(m, (e = { amount: 0, count: 0, lastTx: -1 }));
    e.amount += amount;
    if (e.lastTx !== tx) {
      e.lastTx = tx;
      e.count++;
    }
  }

  /** The totals as they are shown. */
  entries(): BreakdownEntry[] {
    const entries = [...this.sums.entries()].map(([method, e]) => ({
      method,
      label:
        LABELS[method] ??
        method
          .split("_")
          .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
          .join(" "),
      amount: roundMoney(e.amount),
      transactionCount: e.count,
    }));
    return orderBreakdown(entries);
  }
}

/** Payment-method totals of transactions. */
export function paymentMethodBreakdown(transactions: readonly PaymentFields[]): BreakdownEntry[] {
  const sums = new PaymentSums();
  for (const t of transactions) {
    if (t.is_warranty_claim || t.type === "warranty_claim") continue;
    sums.add(t.payment_method, Number(t.total ?? 0), t.splits, t.cash_amount, t.card_amount);
  }
  return sums.entries();
}

const rank = (m: string) => (ORDER.includes(m) ? ORDER.indexOf(m) : ORDER.length);

/** Payment-method totals in the order they are shown: the known methods first, then by amount. */
export function orderBreakdown<T extends { method: string; amount: number }>(entries: T[]): T[] {
  return entries.sort((a, b) => rank(a.method) - rank(b.method) || Math.abs(b.amount) - Math.abs(a.amount));
}
