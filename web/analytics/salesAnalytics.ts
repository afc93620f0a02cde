// The figures of one period of sales: money in and out, cost and profit, repair
// labour against repair parts and retail, refunds and trade-ins, the category
// tree down to single sales, the daily trend, payment methods and the sold
// lines. Pure: rows in, figures out, so it runs in a worker as well as on the page.
import { normalizeCategory } from "../settings/categories";
import {
  inventoryIdOfLine,
  isRepairCategoryName,
  parseLineName,
  PaymentSums,
  repairCategoryName,
  repairLineLabel,
  repairTicketPath,
  resolveLineCategoryPath,
  type CategoryPath,
  type Tile,
} from "../settings/saleLines";
import { dedupeTimedWithin, firstLinkedRepairId } from "../shared/repairLines";
import { storedTimeOf } from "../shared/localDays";
import { TextIndex } from "../shared/textIndex";
import { localDayKeys } from "./periods";

export type Row = Record<string, unknown>;

export interface SaleLineRow {
  id?: unknown;
  name?: unknown;
  product_detail?: unknown;
  base_name?: unknown;
  qty?: unknown;
  unit_price?: unknown;
  line_total?: unknown;
  cost_price?: unknown;
  category?: unknown;
  line_kind?: unknown;
  item_kind?: unknown;
  source?: unknown;
  repair_id?: unknown;
  catalog_service_id?: unknown;
  note?: unknown;
  barcode?: unknown;
  [key: string]: unknown;
}

export interface InventoryRow {
  id: string;
  item_name?: string | null;
  description?: string | null;
  barcode?: string | null;
  supplier_sku?: string | null;
  category?: string | null;
  cost_price?: number | null;
  [key: string]: unknown;
}

export interface AnalyticsInput {
  transactions: readonly Row[];
  repairs?: readonly Row[];
  inventory?: readonly InventoryRow[];
  start: Date | string;
  end: Date | string;
  configuredCategories?: readonly string[] | null;
  posServices?: readonly Tile[] | null;
  /** False leaves `soldLines` empty: most views never show them, and they are a third of the work. */
  withSoldLines?: boolean;
  /**
   * False leaves out the single sales under each root's children and under a root without children
   * (their `childCount` says how many): `categorySales` gives one node's when it is opened.
   */
  withSales?: boolean;
}

export interface CategoryNode {
  category: string;
  units: number;
  gross: number;
  cost: number;
  profit: number;
  transactionCount: number;
  lastSoldAt: string | null;
  receiptNumber: string | null;
  children?: CategoryNode[];
  /** How many children a node sent without them has. */
  childCount?: number;
  repairId?: string;
  isRefund?: boolean;
}

export interface DailyPoint {
  /** The shop's local date of the sales, "YYYY-MM-DD". */
  date: string;
  gross: number;
  profit: number;
}

export interface SoldLineEntry {
  key: string;
  name: string;
  lineName: string;
  catalogName?: string;
  searchText: string;
  category: string;
  folder?: string;
  soldAt: string;
  units: number;
  gross: number;
  cost: number;
  profit: number;
  receiptNumber: string | null;
  repairId: string | null;
  isRefund: boolean;
}

export interface PaymentEntry {
  method: string;
  label: string;
  amount: number;
  transactionCount: number;
}

export interface SalesAnalytics {
  grossSales: number;
  netSales: number;
  totalCost: number;
  grossProfit: number;
  repairLabourGross: number;
  repairLabourProfit: number;
  repairAccessoriesGross: number;
  repairAccessoriesProfit: number;
  retailGross: number;
  retailProfit: number;
  refunds: number;
  tradeInsOut: number;
  /** What the period kept: net sales less refunds and trade-ins, the sum of the daily trend's gross. */
  netAfterOuts: number;
  transactionCount: number;
  repairCount: number;
  categoryBreakdown: CategoryNode[];
  dailyTrend: DailyPoint[];
  paymentBreakdown: PaymentEntry[];
  soldLines: SoldLineEntry[];
}

const REFUNDS_ROOT = "Refunds (no category)";
const UNCATEGORISED = "Uncategorised";

const str = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A list stays as it is; a text is read as JSON when it holds a list; anything else is no lines. */
export function parseItemsArray(items: unknown): SaleLineRow[] {
  if (Array.isArray(items)) return items as SaleLineRow[];
  if (typeof items === "string") {
    try {
      const parsed: unknown = JSON.parse(items);
      return Array.isArray(parsed) ? (parsed as SaleLineRow[]) : [];
    } catch {
      return [];
    }
  }
  return [];
}

const LABOUR_NAME = /^repair\s+(labour|labor|balance|payment|deposit)\b|^deposit for repair|^repair\s*:|^repair\s+[—-]/i;

/** Whether a sold line is repair work rather than goods (the staff figures use the same rule). */
export function isRepairLabourLine(line: SaleLineRow, inRepairCategory: boolean): boolean {
  const repairCategory = inRepairCategory || isRepairCategoryName(line.category);
  const kind = str(line.item_kind).toLowerCase();
  if (kind === "accessory") return false;
  if (kind === "repair") return true;
  const name = str(line.name).trim();
  if (LABOUR_NAME.test(name)) return true;
  if (/^accessor(y|ies)/i.test(name) || /[>›]/.test(name)) return repairCategory;
  if (repairCategory) return true;
  return str(line.source) === "service" && str(line.category).trim() === "" && /^repair/i.test(name);
}

export interface LineMoney {
  units: number;
  gross: number;
  cost: number;
  profit: number;
}

/** A line's money: its total (else price × quantity), its cost (its own, else its stock item's). */
export function lineMoney(line: SaleLineRow, costOfItem: (id: string) => number | null, into?: LineMoney): LineMoney {
  return moneyOf(line, isNum(line.cost_price) ? null : costOfItem(str(line.id)), into);
}

/** `lineMoney` with the stock item's cost already known (null: none), read when the line has no cost of its own. */
function moneyOf(line: SaleLineRow, itemCost: number | null, into?: LineMoney): LineMoney {
  const units = isNum(line.qty) ? line.qty : line.qty == null ? 1 : num(line.qty);
  const qty = line.qty == null ? 1 : num(line.qty);
  const gross = isNum(line.line_total) ? line.line_total : (line.unit_price == null ? 0 : num(line.unit_price)) * qty;
  let cost = 0;
  if (isNum(line.cost_price)) cost = line.cost_price * qty;
  else if (itemCost !== null) cost = itemCost * qty;
  if (!into) return { units, gross, cost, profit: gross - cost };
  into.units = units;
  into.gross = gross;
  into.cost = cost;
  into.profit = gross - cost;
  return into;
}

// ---- Category tree --------------------------------------------------------------

const grown = <T extends Float64Array | Int32Array | Uint8Array>(a: T, size: number, fill: number): T => {
  const b = new (a.constructor as new (n: number) => T)(size);
  b.set(a);
  if (fill !== 0) b.fill(fill, a.length);
  return b;
};

/** A node of the category tree as a result gives it. */
function shownNode(
  name: string,
  units: number,
  gross: number,
  cost: number,
  transactionCount: number,
  lastSoldAt: string | null,
  receiptNumber: string | null,
  repairId: string | undefined,
  children?: CategoryNode[],
): CategoryNode {
  const out: CategoryNode = {
    category: name,
    units,
    gross,
    cost,
    profit: gross - cost,
    transactionCount,
    lastSoldAt,
    receiptNumber,
  };
  if (children) out.children = children;
  if (repairId) out.repairId = repairId;
  if (name.startsWith("Refund ·")) out.isRefund = true;
  return out;
}

/** A category tree's nodes as the shown tree reads them, however their sums are held. */
interface ShownTree<N> {
  roots: Iterable<N>;
  subs(n: N): readonly N[];
  gross(n: N): number;
  lastTime(n: N): number;
  saleCount(n: N): number;
  out(n: N, children?: CategoryNode[]): CategoryNode;
}

/**
 * The category tree as it is shown: roots by money, their children newest first; the single sales
 * under a node from `sales`, or without it their count.
 */
function shownBreakdown<N>(t: ShownTree<N>, sales: ((n: N) => CategoryNode[]) | null): CategoryNode[] {
  const leaf = (n: N, countNone: boolean): CategoryNode => {
    const count = t.saleCount(n);
    if (sales) return t.out(n, count ? sales(n) : undefined);
    if (!count && !countNone) return t.out(n);
    const out = t.out(n);
    out.childCount = count;
    return out;
  };
  return [...t.roots]
    .sort((a, b) => t.gross(b) - t.gross(a))
    .map((root) => {
      const subs = [...t.subs(root)];
      if (!subs.length) return leaf(root, false);
      return t.out(
        root,
        subs.sort((a, b) => t.lastTime(b) - t.lastTime(a)).map((sub) => leaf(sub, true)),
      );
    });
}

/**
 * The category tree of one run as columns: node `n`'s sums and marks are at `n` of each. A year's
 * lines add into a few hundred nodes; numbers in typed arrays are added where they lie, where a node
 * object per category and a call a line with the line's money would box every figure it is handed.
 * A line's money is put in `units`, `gross` and `cost` before it is added.
 */
class Tree {
  units = 0;
  gross = 0;
  cost = 0;
  size = 0;
  readonly roots = new Map<string, number>();
  readonly names: string[] = [];
  // Each node's children: their names numbered as they come, and the node of each number.
  readonly subs: (TextIndex | null)[] = [];
  readonly subNodes: (number[] | null)[] = [];
  sumUnits = new Float64Array(64);
  sumGross = new Float64Array(64);
  sumCost = new Float64Array(64);
  txCount = new Int32Array(64);
  // A transaction's lines are met one after another, so counting changes of the last one counts them apart.
  readonly lastTx: string[] = [];
  // The newest line's time and row: its sale's time and receipt are read from the row at the end.
  lastTime = new Float64Array(64).fill(-Infinity);
  lastRow = new Int32Array(64).fill(-1);
  // Labour counts repairs rather than transactions and units: most nodes see one repair, so a set
  // is made only when a second comes.
  readonly firstRepair: (string | null)[] = [];
  readonly repairKeys: (Set<string> | null)[] = [];
  readonly repairId: (string | undefined)[] = [];
  // The node whose repairs are numbered (-1: none yet), which numbers it has met, and their keys as met.
  numberedNode = -1;
  numberedSeen = new Uint8Array(0);
  readonly numbered: string[] = [];
  // The single sales under a node, newest first as the rows come: how many, and how the first is named.
  saleCount = new Int32Array(64);
  readonly lastSaleKey: string[] = [];
  preferFirst = new Int32Array(64);

  // Each row's time as stored and its receipt, put down as the pass meets the row: a node's newest
  // sale is read from here at the end, where going back to its row (one of ten thousand repair
  // tickets, say) would reach for it all over memory.
  readonly soldAt: string[];
  readonly receipts: (string | null)[];

  constructor(readonly times: ArrayLike<number>) {
    this.soldAt = new Array<string>(times.length);
    this.receipts = new Array<string | null>(times.length);
  }

  private node(name: string): number {
    const n = this.size++;
    if (n === this.sumUnits.length) {
      const size = n * 2;
      this.sumUnits = grown(this.sumUnits, size, 0);
      this.sumGross = grown(this.sumGross, size, 0);
      this.sumCost = grown(this.sumCost, size, 0);
      this.txCount = grown(this.txCount, size, 0);
      this.lastTime = grown(this.lastTime, size, -Infinity);
      this.lastRow = grown(this.lastRow, size, -1);
      this.saleCount = grown(this.saleCount, size, 0);
      this.preferFirst = grown(this.preferFirst, size, 0);
    }
    this.names.push(name);
    this.subs.push(null);
    this.subNodes.push(null);
    this.lastTx.push("");
    this.firstRepair.push(null);
    this.repairKeys.push(null);
    this.repairId.push(undefined);
    this.lastSaleKey.push("");
    return n;
  }

  root(name: string): number {
    let n = this.roots.get(name);
    if (n === undefined) this.roots.set(name, (n = this.node(name)));
    return n;
  }

  sub(parent: number, name: string): number {
    const names = (this.subs[parent] ??= new TextIndex());
    const nodes = (this.subNodes[parent] ??= []);
    const k = names.add(name);
    if (k === nodes.length) nodes.push(this.node(name));
    return nodes[k];
  }

  /** The node of a child of `parent` by its name, -1 when it has none. */
  child(parent: number, name: string): number {
    const k = this.subs[parent]?.indexOf(name) ?? -1;
    return k < 0 ? -1 : this.subNodes[parent]![k];
  }

  /** Adds the line's money to node `n`, the line being of transaction `txKey` in `row`. */
  add(n: number, txKey: string, row: number): void {
    this.sumUnits[n] += this.units;
    this.sumGross[n] += this.gross;
    this.sumCost[n] += this.cost;
    if (txKey !== this.lastTx[n]) {
      this.lastTx[n] = txKey;
      this.txCount[n]++;
    }
    const time = this.times[row];
    if (time > this.lastTime[n]) {
      this.lastTime[n] = time;
      this.lastRow[n] = row;
    }
  }

  /** Adds a labour line's money to node `n`: a repair counts once, as one unit. */
  addLabour(n: number, repairKey: string, row: number): void {
    let fresh: boolean;
    const keys = this.repairKeys[n];
    const first = this.firstRepair[n];
    if (keys) fresh = keys.size !== keys.add(repairKey).size;
    else if (first === null) {
      this.firstRepair[n] = repairKey;
      fresh = true;
    } else if (repairKey === first) fresh = false;
    else {
      this.repairKeys[n] = new Set([first, repairKey]);
      fresh = true;
    }
    this.addRepairLine(n, fresh, row);
  }

  /**
   * As `addLabour`, for the one node whose repairs are told apart by their numbers (`k`, the number
   * of `repairKey`) rather than a set: the repair root, which every labour line of the year meets.
   */
  addNumberedLabour(n: number, repairKey: string, k: number, row: number): void {
    this.numberedNode = n;
    if (k >= this.numberedSeen.length) this.numberedSeen = grown(this.numberedSeen, Math.max(1024, k * 2), 0);
    const fresh = this.numberedSeen[k] === 0;
    if (fresh) {
      this.numberedSeen[k] = 1;
      this.numbered.push(repairKey);
    }
    this.addRepairLine(n, fresh, row);
  }

  /** Adds a labour line's money to node `n`, and a unit and a count when its repair is new there. */
  addRepairLine(n: number, fresh: boolean, row: number): void {
    if (fresh) {
      this.sumUnits[n] += 1;
      this.txCount[n]++;
    }
    this.sumGross[n] += this.gross;
    this.sumCost[n] += this.cost;
    const time = this.times[row];
    if (time > this.lastTime[n]) {
      this.lastTime[n] = time;
      this.lastRow[n] = row;
    }
  }

  /**
   * Adds a line to the entry of its sale under node `n`. A sale's lines are met together, so its entry
   * is the last one when it has one; `preferFirst` names the sale by its first product detail, else its last.
   */
  addSale(log: SaleLog | null, n: number, key: string, row: number, line: number, preferFirst: boolean): void {
    if (this.saleCount[n] === 0) {
      this.preferFirst[n] = preferFirst ? 1 : 0;
      this.lastSaleKey[n] = key;
      this.saleCount[n] = 1;
    } else if (this.lastSaleKey[n] !== key) {
      this.lastSaleKey[n] = key;
      this.saleCount[n]++;
    }
    log?.add(n, row, line);
  }

  /** Node `n` as it is shown, with its newest sale's time and receipt. */
  out(n: number, children?: CategoryNode[]): CategoryNode {
    const row = this.lastRow[n];
    return shownNode(
      this.names[n],
      this.sumUnits[n],
      this.sumGross[n],
      this.sumCost[n],
      this.txCount[n],
      row < 0 ? null : this.soldAt[row] || null,
      row < 0 ? null : this.receipts[row],
      this.repairId[n],
      children,
    );
  }

  /** The sale entries under node `n` with their names. */
  saleNodes(log: SaleLog, n: number): CategoryNode[] {
    const out: CategoryNode[] = [];
    if (this.saleCount[n] === 0) return out;
    const preferFirst = this.preferFirst[n] === 1;
    let lastKey = "";
    let details = "";
    for (let i = 0; i < log.length; i++) {
      if (log.holder[i] !== n) continue;
      const tx = log.rows[log.row[i]];
      const line = parseItemsArray(tx.items)[log.line[i]];
      const m = lineMoney(line, log.ctx.costOfItem);
      const receipt = str(tx.receipt_number).trim() || null;
      const id = str(tx.id);
      const key = receipt || id;
      let s = out[out.length - 1];
      if (!s || key !== lastKey) {
        if (s) s.category = details || s.category;
        lastKey = key;
        details = "";
        const soldAt = str(tx.created_at);
        s = {
          category: receipt || saleFallback(log.times[log.row[i]], id),
          units: 0,
          gross: 0,
          cost: 0,
          profit: 0,
          transactionCount: 1,
          lastSoldAt: soldAt || null,
          receiptNumber: receipt,
        };
        out.push(s);
      }
      s.units += m.units;
      s.gross += m.gross;
      s.cost += m.cost;
      s.profit = s.gross - s.cost;
      const repairId = str(line.repair_id) || str(tx.repair_id) || firstLinkedRepairId(tx);
      if (repairId && !s.repairId) s.repairId = repairId;
      const detail = str(line.product_detail) || log.ctx.resolve(line).detail;
      if (detail && (!preferFirst || !receipt || !details)) details = detail;
    }
    const last = out[out.length - 1];
    if (last) last.category = details || last.category;
    return out;
  }
}

/**
 * The lines of the single sales under every node, one after another as they are met: which node,
 * which row and which of its lines. A year holds hundreds of thousands, most never shown; a sale's
 * figures are worked out again from its line when its node is opened.
 */
class SaleLog {
  length = 0;
  holder = new Int32Array(0);
  row = new Int32Array(0);
  line = new Int32Array(0);
  constructor(
    readonly rows: readonly Row[],
    readonly times: ArrayLike<number>,
    readonly ctx: AnalyticsContext,
  ) {}

  add(holder: number, row: number, line: number): void {
    if (this.length === this.holder.length) {
      // Room for three lines a row at first, then twice as much each time it fills.
      const size = Math.max(1024, this.length === 0 ? this.rows.length * 3 : this.length * 2);
      this.holder = grown(this.holder, size, 0);
      this.row = grown(this.row, size, 0);
      this.line = grown(this.line, size, 0);
    }
    const i = this.length++;
    this.holder[i] = holder;
    this.row[i] = row;
    this.line[i] = line;
  }
}

const saleTime = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });

function saleFallback(time: number, id: string): string {
  if (Number.isFinite(time)) return `Sale ${saleTime.format(new Date(time))}`;
  return `Sale ${id.slice(0, 8)}`;
}
// ---- The engine -------------------------------------------------------------------

/** What a sold line shows and is searched by, the same for every sale of the same line. */
interface LineInfo {
  name: string;
  lineName: string;
  catalogName?: string;
  category: string;
  folder?: string;
  searchText: string;
}

interface ResolvedLine {
  path: CategoryPath;
  detail: string;
  folders: string[];
  /** The cost of the stock item the line's id names, null when none. */
  itemCost: number | null;
  info: Map<string, LineInfo> | null;
  /** The nodes of its own path in the tree of the run that met it last (`run`; sub -1: none). */
  run: number;
  rootNode: number;
  subNode: number;
  /** Whether a repair's line of this kind (`item_kind` as text) is labour; kind null: not yet worked out. */
  labourKind: string | null;
  labour: boolean;
}

interface ResolvedById {
  name: string;
  rest: string;
  last: ResolvedLine | null;
  byName: Map<string, Map<string, ResolvedLine>>;
}

export interface AnalyticsContext {
  inventoryById: Map<string, InventoryRow>;
  tiles: Tile[];
  categories: string[];
  tileById: Map<string, Tile>;
  resolve(line: SaleLineRow): ResolvedLine;
  costOfItem(id: string): number | null;
}

/** The lookups one pass needs, built once: stock by id, the till tree, and each distinct line's category path. */
export function analyticsContext(input: Pick<AnalyticsInput, "inventory" | "configuredCategories" | "posServices">): AnalyticsContext {
  const inventoryById = new Map<string, InventoryRow>();
  for (const item of input.inventory ?? []) if (item && item.id) inventoryById.set(String(item.id), item);
  const tiles = [...(input.posServices ?? [])];
  const categories = [...(input.configuredCategories ?? [])].filter((c): c is string => typeof c === "string");
  const tileById = new Map(tiles.map((t) => [t.id, t]));
  // Keyed by id, then name, then the rarer fields: most lines of a busy shop are the same few hundred,
  // and an id is nearly always sold under one name, so its last name and fields are tried first.
  const paths = new Map<string, ResolvedById>();
  const resolve = (line: SaleLineRow): ResolvedLine => {
    const id = str(line.id);
    const name = str(line.name);
    const rest =
      line.category == null && line.catalog_service_id == null && line.line_kind == null
        ? str(line.source)
        : `${str(line.category)}\u001f${str(line.catalog_service_id)}\u001f${str(line.source)}\u001f${str(line.line_kind)}`;
    let byId = paths.get(id);
    if (!byId) paths.set(id, (byId = { name: "", rest: "", last: null, byName: new Map() }));
    else if (byId.last && byId.name === name && byId.rest === rest) return byId.last;
    let byRest = byId.byName.get(name);
    if (!byRest) byId.byName.set(name, (byRest = new Map()));
    let hit = byRest.get(rest);
    if (!hit) {
      const parsed = parseLineName(name);
      hit = {
        path: resolveLineCategoryPath(
          {
            lineCategory: str(line.category) || null,
            lineName: name || null,
            lineId: id || null,
            catalogServiceId: str(line.catalog_service_id) || null,
            source: str(line.source) || null,
            lineKind: str(line.line_kind) || null,
          },
          inventoryById,
          tiles,
          categories,
        ),
        detail: parsed.productDetail,
        folders: parsed.folders,
        itemCost: costOfItem(id),
        info: null,
        run: 0,
        rootNode: -1,
        subNode: -1,
        labourKind: null,
        labour: false,
      };
      byRest.set(rest, hit);
    }
    byId.name = name;
    byId.rest = rest;
    byId.last = hit;
    return hit;
  };
  // By line id: the stock item's id is read out of the line's by a pattern, dear for every line of a year.
  const costs = new Map<string, number | null>();
  const costOfItem = (id: string) => {
    let cost = costs.get(id);
    if (cost === undefined) {
      const item = inventoryById.get(inventoryIdOfLine(id));
      cost = item && item.cost_price != null && Number.isFinite(Number(item.cost_price)) ? Number(item.cost_price) : null;
      costs.set(id, cost);
    }
    return cost;
  };
  return { inventoryById, tiles, categories, tileById, resolve, costOfItem };
}

const timeOf = (v: Date | string) => (v instanceof Date ? v.getTime() : Date.parse(v));

/** The period's rows, newest first, and the time of each (`times[i]` of `rows[i]`), each read once. */
export interface PeriodRows {
  rows: Row[];
  times: Float64Array;
}

/** A row's stored time, NaN when it has none. */
const rowTime = (r: Row): number => {
  const at = r.created_at;
  if (at === null || at === undefined || at === "") return NaN;
  return storedTimeOf(typeof at === "string" ? at : String(at));
};

/** The period's rows as the engine counts them: one per receipt, inside the period, with their times. */
export function timedPeriodRows(input: Pick<AnalyticsInput, "transactions" | "start" | "end">): PeriodRows {
  return dedupeTimedWithin(input.transactions, rowTime, timeOf(input.start), timeOf(input.end));
}

function lineInfo(ctx: AnalyticsContext, line: SaleLineRow, resolved: ResolvedLine, path: CategoryPath): LineInfo {
  const item = ctx.inventoryById.get(inventoryIdOfLine(str(line.id)));
  const detail = str(line.product_detail) || resolved.detail;
  const lineNameText = str(line.name);
  const base = str(line.base_name) || resolved.folders[resolved.folders.length - 1] || "";
  const catalogName = base && base.toLowerCase() !== detail.toLowerCase() ? base : undefined;
  const category = normalizeCategory(str(item?.category) || str(line.category) || path.root || UNCATEGORISED);
  const lower = category.toLowerCase();
  const folderParts = [path.root, path.sub].filter((p): p is string => !!p && normalizeCategory(p).toLowerCase() !== lower);
  const folder = folderParts.length ? folderParts.join(" › ") : undefined;
  const serviceId = str(line.catalog_service_id) || (str(line.source) === "service" ? str(line.id) : "");
  const service = serviceId ? ctx.tileById.get(inventoryIdOfLine(serviceId)) : undefined;
  const searchText = [
    detail,
    lineNameText,
    catalogName,
    service?.name,
    str(line.base_name),
    typeof line.note === "string" ? line.note : "",
    str(line.barcode),
    item?.item_name,
    item?.description,
    item?.barcode,
    item?.supplier_sku,
    item?.category,
    category,
    folder,
  ]
    .filter((p) => typeof p === "string" && p !== "")
    .join(" ");
  const info: LineInfo = {
    name: detail || lineNameText || str(item?.item_name) || "Item",
    lineName: lineNameText || detail || "Item",
    category,
    searchText,
  };
  if (catalogName) info.catalogName = catalogName;
  if (folder) info.folder = folder;
  return info;
}

/** A line's own texts beyond its name and id make its description its own. */
const ownTexts = (line: SaleLineRow) => line.product_detail != null || line.base_name != null || line.note != null || line.barcode != null;

// Each run's own mark on the resolved lines' nodes: a context serves many runs, each with its own tree.
let runs = 0;

interface Day {
  gross: number;
  cost: number;
}

/**
 * One run over a period's rows, a row at a time. The sums are its fields and its work is its methods,
 * not closures over a function's locals: a long loop in one call is compiled for that call alone,
 * and a sum a closure writes is boxed at every line.
 */
class Pass {
  grossSales = 0;
  netSales = 0;
  totalCost = 0;
  labourGross = 0;
  accGross = 0;
  accCost = 0;
  retailGross = 0;
  retailCost = 0;
  refunds = 0;
  tradeInsOut = 0;
  transactionCount = 0;
  // Each day's money and the cost of its goods; its profit is the one less the other, so the days add up to the period's.
  readonly days = new Map<string, Day>();
  lastDayKey = "";
  lastDay: Day | null = null;
  readonly soldLines: SoldLineEntry[] = [];
  readonly tree: Tree;
  // Where the single sales' lines lie, kept only when they are asked for: otherwise their counts alone.
  readonly log: SaleLog | null;
  readonly payments = new PaymentSums();
  readonly run = ++runs;
  readonly dayKeyOf = localDayKeys();
  // The repair root's name is read out of the settings once a run, not once a labour line; its node
  // is made when the first labour line comes, as every other node is.
  readonly repairName: string;
  repairRoot = -1;
  // Each repair's ticket node by the repair's number, with the line name it was named for: a repair's
  // lines name their ticket the same way, so its label is made once.
  readonly ticketNode: number[] = [];
  readonly ticketLine: string[] = [];

  constructor(
    readonly rows: readonly Row[],
    readonly times: Float64Array,
    readonly ctx: AnalyticsContext,
    /** The repairs' ids numbered, ids that only lines name after them; `repairRows` by number. */
    readonly repairIds: TextIndex,
    readonly repairRows: readonly Row[],
    readonly withSoldLines: boolean,
    withSales: boolean,
  ) {
    this.tree = new Tree(times);
    this.log = withSales ? new SaleLog(rows, times, ctx) : null;
    this.repairName = repairCategoryName(ctx.categories, ctx.tiles);
  }

  addSoldLine(
    line: SaleLineRow,
    resolved: ResolvedLine,
    path: CategoryPath,
    m: LineMoney,
    tx: Row,
    receipt: string | null,
    repairId: string | null,
    isRefund: boolean,
  ): void {
    let info: LineInfo;
    if (ownTexts(line)) info = lineInfo(this.ctx, line, resolved, path);
    else {
      const cache = (resolved.info ??= new Map());
      const key = path === resolved.path ? "" : path.pathKey;
      let hit = cache.get(key);
      if (!hit) cache.set(key, (hit = lineInfo(this.ctx, line, resolved, path)));
      info = hit;
    }
    const entry: SoldLineEntry = {
      key: `${str(tx.id)}:${this.soldLines.length}`,
      name: info.name,
      lineName: info.lineName,
      searchText: receipt ? `${info.searchText} ${receipt}` : info.searchText,
      category: info.category,
      soldAt: str(tx.created_at),
      units: m.units,
      gross: m.gross,
      cost: m.cost,
      profit: m.profit,
      receiptNumber: receipt,
      repairId,
      isRefund,
    };
    if (info.catalogName) entry.catalogName = info.catalogName;
    if (info.folder) entry.folder = info.folder;
    this.soldLines.push(entry);
  }

  /**
   * Goods coming back (a refund's lines, an exchange's returned ones): negative gross and cost, under
   * their category and a "Refund ·" child, in the period's and the day's cost, and in the sold lines as refunds.
   */
  bookReturn(line: SaleLineRow, tx: Row, r: number, day: Day, receipt: string | null): LineMoney {
    const { tree, ctx } = this;
    const raw = lineMoney(line, ctx.costOfItem);
    const gross = -Math.abs(raw.gross);
    const cost = -Math.abs(raw.cost);
    const m = { units: raw.units, gross, cost, profit: gross - cost };
    const id = str(tx.id);
    const resolved = ctx.resolve(line);
    const path = resolved.path;
    tree.units = m.units;
    tree.gross = gross;
    tree.cost = cost;
    const root = tree.root(path.root !== UNCATEGORISED && path.root !== REFUNDS_ROOT ? path.root : REFUNDS_ROOT);
    tree.add(root, id, r);
    tree.add(tree.sub(root, `Refund · ${(str(line.name) || "Item").slice(0, 56)}`), id, r);
    if (path.sub) tree.add(tree.sub(root, path.sub), id, r);
    this.totalCost += cost;
    day.cost += cost;
    if (this.withSoldLines) this.addSoldLine(line, resolved, path, m, tx, receipt, str(line.repair_id) || null, true);
    return m;
  }

  /** The ticket node of a labour line of repair number `k` (-1: none) under the repair root. */
  ticket(k: number, lineName: string): number {
    if (k >= 0 && this.ticketLine[k] === lineName) return this.ticketNode[k];
    if (this.repairRoot < 0) this.repairRoot = this.tree.root(this.repairName);
    const repair = k >= 0 ? this.repairRows[k] : undefined;
    const label = repairLineLabel(repair as Parameters<typeof repairLineLabel>[0], lineName);
    const node = this.tree.sub(this.repairRoot, repairTicketPath(this.repairName, label).sub!);
    if (k >= 0) {
      this.ticketNode[k] = node;
      this.ticketLine[k] = lineName;
    }
    return node;
  }

  row(r: number): void {
    const { rows, tree, ctx } = this;
    const tx = rows[r];
    const type = str(tx.type);
    if (type === "warranty_claim") return;
    this.addPayment(tx);
    const id = str(tx.id);
    const receipt = str(tx.receipt_number).trim() || null;
    tree.soldAt[r] = str(tx.created_at);
    tree.receipts[r] = receipt;
    // The shop's own date of the sale: at 00:30 in summer the stored UTC time still reads the day before.
    // A day's sales come together: the last row's day is looked up again only when the date changes.
    const dayKey = this.dayKeyOf(this.times[r]);
    let day = dayKey === this.lastDayKey ? this.lastDay : this.days.get(dayKey);
    if (!day) this.days.set(dayKey, (day = { gross: 0, cost: 0 }));
    this.lastDayKey = dayKey;
    this.lastDay = day;
    const lines = parseItemsArray(tx.items);

    if (type === "refund") {
      const amount = Math.abs(num(tx.total_amount));
      this.refunds += amount;
      day.gross -= amount;
      let any = false;
      for (const line of lines) {
        if (!line || typeof line !== "object") continue;
        any = true;
        this.bookReturn(line, tx, r, day, receipt);
      }
      if (!any) {
        tree.units = 1;
        tree.gross = -amount;
        tree.cost = 0;
        const root = tree.root(REFUNDS_ROOT);
        tree.add(root, id, r);
        tree.add(tree.sub(root, receipt || `Refund ${id.slice(0, 8)}`), id, r);
      }
      return;
    }

    this.transactionCount++;
    this.grossSales += num(tx.subtotal);
    this.netSales += num(tx.total_amount);
    day.gross += num(tx.total_amount);
    const txRepair = str(tx.repair_id);
    let linked: string | null | undefined;
    for (let li = 0; li < lines.length; li++) {
      const line = lines[li];
      if (!line || typeof line !== "object") continue;
      let repairId = str(line.repair_id) || txRepair || null;
      if (!repairId) repairId = linked === undefined ? (linked = firstLinkedRepairId(tx)) : linked;
      const repairRelated = !!repairId || type === "repair_payment";
      // An exchange's returned goods come back as a refund's do; they are no trade-in.
      if (line.line_kind === "exchange_return") {
        const m = this.bookReturn(line, tx, r, day, receipt);
        if (repairRelated) {
          this.accGross += m.gross;
          this.accCost += m.cost;
        } else {
          this.retailGross += m.gross;
          this.retailCost += m.cost;
        }
        continue;
      }
      const resolved = ctx.resolve(line);
      // The line's money: its total (else price × quantity), its cost (its own, else its stock item's).
      const qty = line.qty == null ? 1 : num(line.qty);
      const units = isNum(line.qty) ? line.qty : qty;
      const gross = isNum(line.line_total) ? line.line_total : (line.unit_price == null ? 0 : num(line.unit_price)) * qty;
      const cost = isNum(line.cost_price) ? line.cost_price * qty : resolved.itemCost !== null ? resolved.itemCost * qty : 0;
      this.totalCost += cost;
      day.cost += cost;
      const tradeIn = line.line_kind === "trade_in" || (gross < 0 && !type.includes("refund"));
      let labour = false;
      if (!tradeIn && repairRelated) {
        const kind = str(line.item_kind);
        if (resolved.labourKind !== kind) {
          resolved.labourKind = kind;
          resolved.labour = isRepairLabourLine(line, isRepairCategoryName(resolved.path.root) || isRepairCategoryName(line.category));
        }
        labour = resolved.labour;
      }
      tree.units = units;
      tree.gross = gross;
      tree.cost = cost;
      if (tradeIn) {
        // Net sales are the goods sold; what was paid for trade-ins goes out beside the refunds.
        this.tradeInsOut += Math.abs(gross);
        this.netSales += Math.abs(gross);
      } else if (labour) {
        this.labourGross += gross;
        const repairKey = repairId || id;
        const k = this.repairIds.add(repairKey);
        const ticket = this.ticket(repairId ? k : -1, str(line.name));
        tree.addNumberedLabour(this.repairRoot, repairKey, k, r);
        tree.addLabour(ticket, repairKey, r);
        if (repairId) tree.repairId[ticket] ??= repairId;
        if (this.withSoldLines) {
          const path = repairTicketPath(this.repairName, tree.names[ticket]);
          this.addSoldLine(line, resolved, path, moneyOf(line, resolved.itemCost), tx, receipt, repairId, false);
        }
        continue;
      } else if (repairRelated) {
        this.accGross += gross;
        this.accCost += cost;
      } else {
        this.retailGross += gross;
        this.retailCost += cost;
      }

      // Most lines are the same few hundred: their nodes are looked up once a run.
      if (resolved.run !== this.run) {
        resolved.run = this.run;
        resolved.rootNode = tree.root(resolved.path.root);
        resolved.subNode = resolved.path.sub ? tree.sub(resolved.rootNode, resolved.path.sub) : -1;
      }
      tree.add(resolved.rootNode, id, r);
      let holder = resolved.rootNode;
      if (resolved.subNode >= 0) {
        holder = resolved.subNode;
        tree.add(holder, id, r);
      }
      tree.addSale(this.log, holder, receipt || id, r, li, resolved.subNode >= 0);
      if (this.withSoldLines)
        this.addSoldLine(line, resolved, resolved.path, moneyOf(line, resolved.itemCost), tx, receipt, repairId, false);
    }
  }

  /** Adds a row's payment, its splits read from its details. */
  addPayment(tx: Row): void {
    const d = tx.payment_details;
    const details = d && typeof d === "object" ? (d as { splits?: []; cash_amount?: number; card_amount?: number }) : null;
    this.payments.add(
      (tx.payment_method as string | null) ?? null,
      num(tx.total_amount),
      details?.splits,
      details?.cash_amount,
      details?.card_amount,
    );
  }

  /** The category tree as it is shown, with the single sales when the log of them was kept. */
  breakdown(): CategoryNode[] {
    const { tree, log } = this;
    const shown: ShownTree<number> = {
      roots: tree.roots.values(),
      subs: (n) => tree.subNodes[n] ?? [],
      gross: (n) => tree.sumGross[n],
      lastTime: (n) => tree.lastTime[n],
      saleCount: (n) => tree.saleCount[n],
      out: (n, children) => tree.out(n, children),
    };
    return shownBreakdown(shown, log ? (n) => tree.saleNodes(log, n) : null);
  }
}

export function computeSalesAnalytics(
  input: AnalyticsInput,
  ctx: AnalyticsContext = analyticsContext(input),
  period: PeriodRows = timedPeriodRows(input),
): SalesAnalytics {
  const start = timeOf(input.start);
  const end = timeOf(input.end);
  const { rows, times } = period;
  const repairs = input.repairs ?? [];
  const repairIds = new TextIndex(repairs.length);
  const repairRows: Row[] = [];
  let repairCount = 0;
  for (const r of repairs) {
    if (!r) continue;
    // A later repair of the same id stands for it, as it would in a map.
    if (r.id) repairRows[repairIds.add(String(r.id))] = r;
    const t = r.created_at ? storedTimeOf(String(r.created_at)) : NaN;
    if (t >= start && t <= end) repairCount++;
  }
  const pass = new Pass(rows, times, ctx, repairIds, repairRows, input.withSoldLines !== false, input.withSales !== false);
  for (let r = 0; r < rows.length; r++) pass.row(r);

  const netAfterOuts = pass.netSales - pass.refunds - pass.tradeInsOut;
  const dailyTrend = [...pass.days.entries()]
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .map(([date, d]) => ({ date, gross: d.gross, profit: d.gross - d.cost }));

  const result: SalesAnalytics = {
    grossSales: pass.grossSales,
    netSales: pass.netSales,
    totalCost: pass.totalCost,
    grossProfit: netAfterOuts - pass.totalCost,
    repairLabourGross: pass.labourGross,
    repairLabourProfit: pass.labourGross,
    repairAccessoriesGross: pass.accGross,
    repairAccessoriesProfit: pass.accGross - pass.accCost,
    retailGross: pass.retailGross,
    retailProfit: pass.retailGross - pass.retailCost,
    refunds: pass.refunds,
    tradeInsOut: pass.tradeInsOut,
    netAfterOuts,
    transactionCount: pass.transactionCount,
    repairCount,
    categoryBreakdown: pass.breakdown(),
    dailyTrend,
    paymentBreakdown: pass.payments.entries(),
    soldLines: pass.soldLines,
  };
  const kept: KeptTree = { tree: pass.tree, log: pass.log, again: null };
  // Without the single sales their log is made when one node's are first asked for, by the same run
  // again over the same rows: it meets the lines in the same order, so its nodes are numbered alike.
  if (!pass.log)
    kept.again = () => {
      const again = new Pass(rows, times, ctx, repairIds, repairRows, false, true);
      for (let r = 0; r < rows.length; r++) again.row(r);
      return again;
    };
  trees.set(result, kept);
  return result;
}

/** A result's category tree and the single sales' log. */
interface KeptTree {
  tree: Tree;
  log: SaleLog | null;
  /** The run made again with the log, when the result was made without it. */
  again: (() => Pass) | null;
}

// Each result's category tree, for the single sales of a child asked for later.
const trees = new WeakMap<SalesAnalytics, KeptTree>();

/** The single sales under a root's child of a result (child "": under the root itself), newest first. */
export function categorySales(analytics: SalesAnalytics, root: string, child: string): CategoryNode[] {
  const kept = trees.get(analytics);
  if (!kept) return [];
  if (!kept.log && kept.again) {
    const again = kept.again();
    kept.tree = again.tree;
    kept.log = again.log;
    kept.again = null;
  }
  const { tree, log } = kept;
  if (!log) return [];
  const node = tree.roots.get(root);
  const n = node === undefined ? -1 : child === "" ? node : tree.child(node, child);
  return n < 0 ? [] : tree.saleNodes(log, n);
}

// ---- Sold-line filter --------------------------------------------------------------

export type SoldLineSort = "name" | "value" | "units" | "profit" | "time";

export interface SoldLineFilter {
  query?: string;
  category?: string;
  folder?: string;
  sort?: SoldLineSort;
  dir?: "asc" | "desc";
}

const same = (a: string | undefined, b: string) => (a ?? "").trim().toLowerCase() === b.trim().toLowerCase();
const nameOrder = new Intl.Collator("en-GB", { sensitivity: "base" });

export function filterSoldLines(lines: readonly SoldLineEntry[], filter: SoldLineFilter): SoldLineEntry[] {
  const q = (filter.query ?? "").trim().toLowerCase();
  const category = (filter.category ?? "").trim();
  const folder = (filter.folder ?? "").trim();
  const kept = lines.filter(
    (l) =>
      (!category || same(l.category, category)) && (!folder || same(l.folder, folder)) && (!q || l.searchText.toLowerCase().includes(q)),
  );
  const level = (l: SoldLineEntry) => {
    const name = l.name.toLowerCase();
    if (name === q) return 0;
    if (name.includes(q)) return 1;
    if ((l.catalogName ?? "").toLowerCase().includes(q)) return 2;
    return 3;
  };
  const levels = q ? new Map(kept.map((l) => [l, level(l)])) : null;
  const dir = filter.dir === "asc" ? 1 : -1;
  const sort = filter.sort ?? "time";
  const byKey = (a: SoldLineEntry, b: SoldLineEntry): number => {
    switch (sort) {
      case "name":
        return nameOrder.compare(a.name, b.name);
      case "value":
        return a.gross - b.gross;
      case "units":
        return a.units - b.units;
      case "profit":
        return a.profit - b.profit;
      default:
        return a.soldAt < b.soldAt ? -1 : a.soldAt > b.soldAt ? 1 : 0;
    }
  };
  return kept.sort((a, b) => {
    if (levels) {
      const d = levels.get(a)! - levels.get(b)!;
      if (d) return d;
    }
    const k = byKey(a, b);
    if (k) return dir * k;
    // Ties: newest first, turned with the direction.
    return dir * (a.soldAt < b.soldAt ? -1 : a.soldAt > b.soldAt ? 1 : 0);
  });
}

// ---- Trees of parts of a period ------------------------------------------------------

/**
 * One node of a result's category tree in the form that adds up with the same node of results over
 * other rows of a period (its other days): the money and counts, the repairs its labour was counted
 * by (a repair counts once however many parts hold it), and its newest line.
 */
export interface TreePart {
  name: string;
  /** Units and transactions besides the labour's repairs. */
  units: number;
  tx: number;
  gross: number;
  cost: number;
  repairs?: string[];
  /** The newest line's time, as stored, and its receipt. */
  time: number;
  soldAt: string;
  receipt: string | null;
  repairId?: string;
  /** The single sales under the node. */
  sales: number;
  subs?: TreePart[];
}

/** A result's category tree as parts, each level in the order its nodes were first met (newest row first). */
export function categoryTreeParts(analytics: SalesAnalytics): TreePart[] {
  const kept = trees.get(analytics);
  if (!kept) return [];
  const { tree } = kept;
  const part = (n: number): TreePart => {
    const keys = tree.repairKeys[n];
    const first = tree.firstRepair[n];
    const repairs = n === tree.numberedNode ? tree.numbered.slice() : keys ? [...keys] : first !== null ? [first] : [];
    const row = tree.lastRow[n];
    const out: TreePart = {
      name: tree.names[n],
      units: tree.sumUnits[n] - repairs.length,
      tx: tree.txCount[n] - repairs.length,
      gross: tree.sumGross[n],
      cost: tree.sumCost[n],
      time: tree.lastTime[n],
      soldAt: row < 0 ? "" : tree.soldAt[row],
      receipt: row < 0 ? null : tree.receipts[row],
      sales: tree.saleCount[n],
    };
    if (repairs.length) out.repairs = repairs;
    const repairId = tree.repairId[n];
    if (repairId) out.repairId = repairId;
    const subs = tree.subNodes[n];
    if (subs?.length) out.subs = subs.map(part);
    return out;
  };
  return [...tree.roots.values()].map(part);
}

/**
 * The category tree of a period from the trees of its parts (results over rows apart, each row in one
 * of them), as the engine gives it over all their rows without the single sales.
 */
export function addUpCategoryTrees(parts: readonly (readonly TreePart[])[]): CategoryNode[] {
  const shown: ShownTree<SumNode> = {
    roots: addUpNodes(parts),
    subs: (n) => n.subs,
    gross: (n) => n.gross,
    lastTime: (n) => n.lastTime,
    saleCount: (n) => n.saleCount,
    out: (n, children) =>
      shownNode(n.name, n.units, n.gross, n.cost, n.txCount, n.lastSoldAt || null, n.receiptNumber, n.repairId, children),
  };
  return shownBreakdown(shown, null);
}

/** A node's sums over the parts of a period. */
interface SumNode {
  name: string;
  units: number;
  txCount: number;
  gross: number;
  cost: number;
  saleCount: number;
  lastTime: number;
  lastSoldAt: string;
  receiptNumber: string | null;
  repairId: string | undefined;
  subs: SumNode[];
}

function addUpNodes(parts: readonly (readonly TreePart[])[]): SumNode[] {
  interface Sum {
    node: SumNode;
    // Where it was first met in the part holding its newest line: nodes of one time keep that order.
    rank: number;
    repairs: Set<string> | null;
    repairAt: number;
    subs: TreePart[][];
  }
  const sums = new Map<string, Sum>();
  for (const list of parts)
    list.forEach((p, rank) => {
      let s = sums.get(p.name);
      if (!s) {
        const node: SumNode = {
          name: p.name,
          units: 0,
          txCount: 0,
          gross: 0,
          cost: 0,
          saleCount: 0,
          lastTime: -Infinity,
          lastSoldAt: "",
          receiptNumber: null,
          repairId: undefined,
          subs: [],
        };
        sums.set(p.name, (s = { node, rank, repairs: null, repairAt: -Infinity, subs: [] }));
      }
      const n = s.node;
      n.units += p.units;
      n.txCount += p.tx;
      n.gross += p.gross;
      n.cost += p.cost;
      n.saleCount += p.sales;
      if (p.time > n.lastTime) {
        n.lastTime = p.time;
        n.lastSoldAt = p.soldAt;
        n.receiptNumber = p.receipt;
        s.rank = rank;
      }
      for (const key of p.repairs ?? []) (s.repairs ??= new Set()).add(key);
      if (p.repairId && p.time > s.repairAt) {
        n.repairId = p.repairId;
        s.repairAt = p.time;
      }
      if (p.subs) s.subs.push(p.subs);
    });
  // A period's rows are met newest first, so its nodes were first met in the order of their newest lines.
  const ordered = [...sums.values()].sort((a, b) => b.node.lastTime - a.node.lastTime || a.rank - b.rank);
  return ordered.map((s) => {
    const n = s.node;
    const repairs = s.repairs?.size ?? 0;
    n.units += repairs;
    n.txCount += repairs;
    if (s.subs.length) n.subs = addUpNodes(s.subs);
    return n;
  });
}
