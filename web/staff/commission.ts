// Staff performance from the shop's own sales and repairs: revenue buckets per staff member, the
// leaderboard's counters and columns, commission on products and on repair accessory bundles,
// and progress against targets. Everything here is pure: the page hands in the rows.
import { isRepairLabourLine, type SaleLineRow } from "../analytics/salesAnalytics";
import { isAccessoryItem } from "../repairs/repairMoney";
import { isRepairFullyPaid } from "../repairs/repairPayments";
import { primaryRepairIdOfTransaction, transactionTouchesRepair } from "../sale/repairLines";
import type { Repair } from "../repairs/repairRecord";
import type { StaffMember as StaffRow } from "../settings/peopleSettings";
import type { BundleRule, BundleTarget, LeaderboardColumn, StaffMetricConfig } from "../settings/staffPerformance";
import { roundMoney as money } from "../shared/money";
import { isRepairCategoryName } from "../shared/repairCategory";
import { inPeriod, type Period } from "./periods";

type Fields = Record<string, unknown>;

export interface Tx extends Fields {
  id: string;
  type?: unknown;
  staff_id?: unknown;
  staff_name?: unknown;
  created_at?: unknown;
  receipt_number?: unknown;
  total_amount?: unknown;
  repair_id?: unknown;
  items?: unknown;
  original_transaction_id?: unknown;
}

export interface RepairRow extends Fields {
  id: string;
  created_at?: unknown;
  updated_at?: unknown;
  staff_id?: unknown;
  ready_by_staff_id?: unknown;
  collected_by_staff_id?: unknown;
  repair_items?: unknown;
  extras?: unknown;
}

const text = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const lower = (v: unknown) => text(v).trim().toLowerCase();
const num = (v: unknown): number => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};
const qtyOf = (l: Fields) => (l.qty == null || l.qty === "" ? 1 : num(l.qty));

function linesOf(tx: { items?: unknown }): Fields[] {
  return Array.isArray(tx.items) ? tx.items.filter((l): l is Fields => !!l && typeof l === "object") : [];
}

function itemsOf(repair: RepairRow): Fields[] {
  return Array.isArray(repair.repair_items) ? repair.repair_items.filter((l): l is Fields => !!l && typeof l === "object") : [];
}

function extrasOf(repair: RepairRow): [string, Fields][] {
  const e = repair.extras;
  if (!e || typeof e !== "object" || Array.isArray(e)) return [];
  return Object.entries(e as Fields).filter(
    (x): x is [string, Fields] => !!x[1] && typeof x[1] === "object" && (x[1] as Fields).value === true,
  );
}

// ---- Line classification.

function isDepositLine(l: Fields): boolean {
  const name = lower(l.name);
  return text(l.id).startsWith("deposit-") || name.startsWith("deposit for repair") || /^deposit\b/.test(name);
}

function isRepairLine(l: Fields): boolean {
  return (
    l.item_kind === "repair" ||
    l.line_role === "repair_component" ||
    isRepairCategoryName(l.category) ||
    (/^repair:\s/i.test(text(l.name)) && l.item_kind !== "accessory")
  );
}

const isTradeIn = (l: Fields) => l.line_kind === "trade_in";

/** Labour within a repair-linked sale: repair work by the sales figures' own rule, and deposits towards it. */
function isLabourLine(l: Fields): boolean {
  return isRepairLabourLine(l as SaleLineRow, isRepairCategoryName(l.category)) || isDepositLine(l);
}

function isRepairLinkedSale(tx: Tx): boolean {
  if (text(tx.repair_id) || tx.type === "repair_payment") return true;
  const lines = linesOf(tx);
  if (lines.some((l) => text(l.repair_id))) return true;
  const goods = lines.filter((l) => !isDepositLine(l));
  return goods.some(isRepairLine) && goods.some((l) => !isRepairLine(l));
}

const lineAmount = (l: Fields) => (l.line_total != null && l.line_total !== "" ? num(l.line_total) : num(l.unit_price) * qtyOf(l));
/**
 * The id a repair part line carries: the till names it after the ticket's key with the time and a random
 * part after it (`<key>-<ms>-<random>`); older stored lines hold only that id.
 */
const ticketKeyOfId = (l: Fields) => (text(l.repair_id) ? (/^(.+)-\d{13}-[a-z0-9]{5}$/i.exec(text(l.id))?.[1] ?? "") : "");
const stockIdOf = (l: Fields) =>
  text(l.inventory_id ?? l.stock_id ?? (l.source === "inventory" ? ticketKeyOfId(l) || l.id : "")).replace(/^pos:/, "");
const catalogueIdOf = (l: Fields) =>
  text(l.catalog_service_id) || (text(l.inventory_id).startsWith("pos:") ? text(l.inventory_id).slice(4) : "");
const productKey = (l: Fields) => catalogueIdOf(l) || stockIdOf(l) || text(l.id) || lower(l.name);

// ---- Revenue buckets.

export type Bucket = "repair_labour" | "repair_accessories" | "retail";

export interface RevenueLine {
  bucket: Bucket;
  category: string;
  amount: number;
  staffId: string;
  txId: string;
  receiptNumber: string;
  createdAt: string;
  lineName: string;
}

export interface StaffRevenue {
  repair_labour: number;
  repair_accessories: number;
  retail: number;
  total: number;
  byCategory: Record<string, number>;
  lines: RevenueLine[];
}

const emptyRevenue = (): StaffRevenue => ({ repair_labour: 0, repair_accessories: 0, retail: 0, total: 0, byCategory: {}, lines: [] });

export function computeStaffRevenue(transactions: readonly Tx[], period?: Period | null): Map<string, StaffRevenue> {
  const out = new Map<string, StaffRevenue>();
  for (const tx of transactions) {
    const staffId = text(tx.staff_id);
    if (!staffId || tx.type === "warranty_claim" || !inPeriod(tx.created_at, period)) continue;
    const r = out.get(staffId) ?? emptyRevenue();
    out.set(staffId, r);
    const refund = tx.type === "refund";
    const add = (bucket: Bucket, amount: number, lineName: string, category: string) => {
      r[bucket] = money(r[bucket] + amount);
      r.total = money(r.total + amount);
      if (category) r.byCategory[category] = money((r.byCategory[category] ?? 0) + amount);
      r.lines.push({
        bucket,
        category,
        amount,
        staffId,
        txId: tx.id,
        receiptNumber: text(tx.receipt_number),
        createdAt: text(tx.created_at),
        lineName,
      });
    };
    const lines = linesOf(tx);
    if (!lines.length) {
      const amount = refund ? -Math.abs(num(tx.total_amount)) : num(tx.total_amount);
      if (tx.type === "repair_payment" || (refund && text(tx.repair_id)))
        add("repair_labour", amount, refund ? "Repair refund" : "Repair payment", "");
      else add("retail", amount, refund ? "Refund" : "Sale", "");
      continue;
    }
    const saleRepair = !!text(tx.repair_id) || tx.type === "repair_payment" || !!primaryRepairIdOfTransaction(tx);
    for (const l of lines) {
      if (isTradeIn(l)) continue;
      const amount = refund ? -Math.abs(lineAmount(l)) : lineAmount(l);
      if (Math.abs(amount) < 0.0001) continue;
      const repair = saleRepair || !!text(l.repair_id);
      const bucket: Bucket = repair ? (isLabourLine(l) ? "repair_labour" : "repair_accessories") : "retail";
      add(bucket, amount, text(l.name) || "Item", text(l.category).trim());
    }
  }
  return out;
}

// ---- Categories.

function singularForm(word: string): string {
  const w = word.trim().toLowerCase();
  if (w === "accessories" || w === "accessory") return "accessory";
  if (w === "cases" || w === "case") return "case";
  if (w.length > 4 && w.endsWith("ies")) return `${w.slice(0, -3)}y`;
  if (w.length > 2 && w.endsWith("s") && !w.endsWith("ss")) return w.slice(0, -1);
  return w;
}

function categoriesMatch(a: string, b: string): boolean {
  const x = a.trim().toLowerCase();
  const y = b.trim().toLowerCase();
  if (!x || !y) return false;
  return x === y || x.includes(y) || y.includes(x) || singularForm(x) === singularForm(y);
}

function expandCategories(list: readonly string[]): string[] {
  const out = new Set<string>();
  for (const raw of list) {
    const c = raw.trim();
    if (!c) continue;
    out.add(c);
    const s = singularForm(c);
    if (s === "accessory") ["Accessory", "Accessories"].forEach((x) => out.add(x));
    if (s === "case") ["Case", "Cases"].forEach((x) => out.add(x));
  }
  return [...out];
}

// ---- Leaderboard.

export interface StaffStats {
  repair_count: number;
  repairs_ready: number;
  repairs_collected: number;
  payments_processed: number;
  items_added: number;
  items_added_value: number;
  extras_sold: number;
  repair_revenue: number;
  accessory_sales: number;
  retail_revenue: number;
  total_revenue: number;
  columnAmounts: Record<string, number>;
}

export interface LeaderboardRow {
  staffId: string;
  name: string;
  stats: StaffStats;
  revenue: StaffRevenue;
}

const COUNT_KINDS: Record<string, keyof StaffStats> = {
  booked: "repair_count",
  ready: "repairs_ready",
  collected: "repairs_collected",
  payments: "payments_processed",
  items_added: "items_added",
  extras: "extras_sold",
};

export const isMoneyColumn = (c: LeaderboardColumn) => !(c.kind in COUNT_KINDS);

function leaderboardMoneyValue(revenue: StaffRevenue, column: LeaderboardColumn): number {
  if (column.kind === "category") {
    const wanted = expandCategories(column.categories ?? []);
    return money(Object.entries(revenue.byCategory).reduce((s, [cat, v]) => (wanted.some((w) => categoriesMatch(cat, w)) ? s + v : s), 0));
  }
  if (column.kind === "total") return revenue.total;
  if (column.kind === "repair_labour" || column.kind === "repair_accessories" || column.kind === "retail") return revenue[column.kind];
  return 0;
}

function leaderboardCountValue(stats: StaffStats, column: LeaderboardColumn): number {
  const key = COUNT_KINDS[column.kind];
  return key ? num(stats[key]) : 0;
}

/** The lines behind a money cell, newest first. */
export function contributingLines(revenue: StaffRevenue, column: LeaderboardColumn): RevenueLine[] {
  const wanted = column.kind === "category" ? expandCategories(column.categories ?? []) : [];
  return revenue.lines
    .filter((l) =>
      column.kind === "total"
        ? true
        : column.kind === "category"
          ? wanted.some((w) => categoriesMatch(l.category, w))
          : l.bucket === column.kind,
    )
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt));
}

/** A staff member as far as the leaderboard names one: the id, and any of the name columns. */
export type StaffMember = Pick<StaffRow, "id"> & Partial<Pick<StaffRow, "name" | "first_name" | "last_name">>;

export function staffName(s: StaffMember | undefined): string {
  if (!s) return "Staff member";
  return text(s.name).trim() || [text(s.first_name), text(s.last_name)].join(" ").trim() || "Staff member";
}

export function buildLeaderboard(
  staff: readonly StaffMember[],
  repairs: readonly RepairRow[],
  transactions: readonly Tx[],
  columns: readonly LeaderboardColumn[],
  period: Period,
): LeaderboardRow[] {
  const revenue = computeStaffRevenue(transactions, period);
  const rows = new Map<string, LeaderboardRow>();
  for (const s of staff) {
    rows.set(s.id, {
      staffId: s.id,
      name: staffName(s),
      revenue: revenue.get(s.id) ?? emptyRevenue(),
      stats: {
        repair_count: 0,
        repairs_ready: 0,
        repairs_collected: 0,
        payments_processed: 0,
        items_added: 0,
        items_added_value: 0,
        extras_sold: 0,
        repair_revenue: 0,
        accessory_sales: 0,
        retail_revenue: 0,
        total_revenue: 0,
        columnAmounts: {},
      },
    });
  }
  const bump = (id: unknown, key: keyof Omit<StaffStats, "columnAmounts">, by = 1) => {
    const row = rows.get(text(id));
    if (row) row.stats[key] = money(row.stats[key] + by);
  };
  for (const r of repairs) {
    if (inPeriod(r.created_at, period)) {
      bump(r.staff_id, "repair_count");
      bump(r.ready_by_staff_id, "repairs_ready");
      bump(r.collected_by_staff_id, "repairs_collected");
    }
    for (const item of itemsOf(r)) {
      if (!inPeriod(item.added_at ?? r.created_at, period)) continue;
      bump(item.added_by_staff_id, "items_added", qtyOf(item));
      bump(item.added_by_staff_id, "items_added_value", qtyOf(item) * num(item.price));
    }
    for (const [, extra] of extrasOf(r))
      if (inPeriod(extra.added_at ?? r.updated_at ?? r.created_at, period)) bump(extra.staff_id, "extras_sold");
  }
  for (const tx of transactions) {
    if (tx.type === "warranty_claim" || !inPeriod(tx.created_at, period)) continue;
    if (tx.type === "repair_payment" || (tx.type === "sale" && isRepairLinkedSale(tx))) bump(tx.staff_id, "payments_processed");
  }
  for (const row of rows.values()) {
    const s = row.stats;
    s.repair_revenue = row.revenue.repair_labour;
    s.accessory_sales = row.revenue.repair_accessories;
    s.retail_revenue = row.revenue.retail;
    s.total_revenue = row.revenue.total;
    for (const c of columns) s.columnAmounts[c.id] = isMoneyColumn(c) ? leaderboardMoneyValue(row.revenue, c) : leaderboardCountValue(s, c);
  }
  return [...rows.values()].sort((a, b) => b.stats.total_revenue - a.stats.total_revenue || a.name.localeCompare(b.name));
}

// ---- Commission rules.

export interface CommissionRule {
  id: string;
  name: string;
  source: "pos" | "inventory";
  commission_type: "fixed" | "percent";
  commission_rate: number;
  commission_fixed_amount: number;
  parent_id?: string | null;
}

export interface Tile extends Fields {
  id: string;
  name?: unknown;
  parent_id?: unknown;
}

const commissionType = (v: unknown): "fixed" | "percent" => (v === "fixed" ? "fixed" : "percent");

export function commissionRulesFromTiles(tiles: readonly Tile[]): CommissionRule[] {
  return tiles
    .filter((t) => t.commissionable === true)
    .map((t) => ({
      id: t.id,
      name: text(t.name),
      source: "pos" as const,
      commission_type: commissionType(t.commission_type),
      commission_rate: num(t.staff_commission_rate),
      commission_fixed_amount: num(t.commission_fixed_amount),
      parent_id: text(t.parent_id) || null,
    }));
}

export function commissionRulesFromStock(items: readonly Fields[]): CommissionRule[] {
  return items
    .filter((i) => i.commissionable === true && text(i.id))
    .map((i) => ({
      id: text(i.id),
      name: text(i.item_name),
      source: "inventory" as const,
      commission_type: commissionType(i.commission_type),
      commission_rate: num(i.commission_rate),
      commission_fixed_amount: num(i.commission_fixed_amount),
    }));
}

/** A tile and every tile below it. */
function withDescendants(id: string, tiles: readonly Tile[]): Set<string> {
  const out = new Set([id]);
  for (let grew = true; grew;) {
    grew = false;
    for (const t of tiles) {
      if (out.has(t.id) || !out.has(text(t.parent_id))) continue;
      out.add(t.id);
      grew = true;
    }
  }
  return out;
}

function bundleWords(bundles: readonly BundleRule[]): Set<string> {
  const words = new Set<string>();
  for (const b of bundles)
    for (const t of [...b.trigger_targets, ...b.bonus_targets])
      for (const raw of [t.label, t.id]) {
        const whole = raw.trim().toLowerCase();
        if (whole) words.add(whole);
        for (const w of whole.split(/[^a-z0-9]+/)) if (w.length >= 3) words.add(w);
      }
  const all = [...words].join(" ");
  if (all.includes("case")) ["case", "cases"].forEach((w) => words.add(w));
  if (all.includes("glass")) ["glass", "tempered"].forEach((w) => words.add(w));
  if (all.includes("accessor")) ["accessory", "accessories", "case", "cases"].forEach((w) => words.add(w));
  return words;
}

/** The product rules less those a bundle already pays for, so nothing earns twice. */
export function withoutBundleOverlap(
  rules: readonly CommissionRule[],
  bundles: readonly BundleRule[],
  tiles: readonly Tile[],
): CommissionRule[] {
  const live = bundles.filter((b) => b.enabled);
  if (!live.length) return [...rules];
  const ids = new Set<string>();
  for (const b of live)
    for (const t of [...b.trigger_targets, ...b.bonus_targets])
      if (t.source !== "category") withDescendants(t.id, tiles).forEach((i) => ids.add(i));
  const words = bundleWords(live);
  return rules.filter((r) => {
    if (ids.has(r.id) || (r.parent_id && ids.has(r.parent_id))) return false;
    const name = r.name.trim().toLowerCase();
    return ![...words].some((w) => name === w || name.includes(w) || w.includes(name));
  });
}

export interface CommissionMatch {
  qty: number;
  lineTotal: number;
  staffId: string;
  staffName: string;
  at: string;
  productName: string;
  receiptNumber: string;
  transactionId: string;
  repairId: string;
  rule: CommissionRule;
}

function lineMatchesRule(l: Fields, rule: CommissionRule, tiles: readonly Tile[]): boolean {
  const name = rule.name.trim().toLowerCase();
  if (rule.source === "inventory") return stockIdOf(l) === rule.id || (!!name && lower(l.name) === name);
  const family = withDescendants(rule.id, tiles);
  if ([catalogueIdOf(l), text(l.id), stockIdOf(l)].some((id) => id && family.has(id))) return true;
  return !!name && [lower(l.category), lower(l.name)].some((v) => v && (v === name || v.includes(name)));
}

/** The newest sale carrying each repair, with its receipt. */
function latestReceiptByRepair(transactions: readonly Tx[]): Map<string, { receiptNumber: string; transactionId: string }> {
  const newest = new Map<string, Tx>();
  for (const tx of transactions) {
    if (!text(tx.receipt_number)) continue;
    const ids = new Set([text(tx.repair_id), ...linesOf(tx).map((l) => text(l.repair_id))].filter(Boolean));
    for (const id of ids) if (!newest.has(id) || text(newest.get(id)!.created_at) < text(tx.created_at)) newest.set(id, tx);
  }
  return new Map([...newest].map(([id, tx]) => [id, { receiptNumber: text(tx.receipt_number), transactionId: tx.id }]));
}

/** A match's commission in whole pence, half a penny rounding away from zero (10 % of £1.45 is £0.15). */
const commissionOf = (m: CommissionMatch) =>
  money(m.rule.commission_type === "fixed" ? m.qty * m.rule.commission_fixed_amount : (m.lineTotal * m.rule.commission_rate) / 100);

/** Who earned a product: its id and name as a match names them. */
interface Earner {
  staffId: string;
  staffName: string;
}

/** Whether a line of a row gives goods back (a refund's lines, an exchange's returned ones). */
const isReturnLine = (tx: Tx, l: Fields) => tx.type === "refund" || l.line_kind === "exchange_return";

export function matchCommissionRules(
  rules: readonly CommissionRule[],
  tiles: readonly Tile[],
  repairs: readonly RepairRow[],
  transactions: readonly Tx[],
  period: Period,
): Map<string, CommissionMatch[]> {
  const out = new Map<string, CommissionMatch[]>(rules.map((r) => [r.id, []]));
  const names = new Map<string, string>();
  for (const tx of transactions) if (text(tx.staff_id) && text(tx.staff_name)) names.set(text(tx.staff_id), text(tx.staff_name));
  const receipts = latestReceiptByRepair(transactions);
  const onTicket = new Map<string, Earner>(); // repair|rule|product → who added it on the ticket
  const byExtra = new Set<string>(); // repair|rule, counted through an extra only
  for (const repair of repairs) {
    const receipt = receipts.get(repair.id);
    for (const rule of rules) {
      let viaItem = false;
      for (const item of itemsOf(repair)) {
        if (item.item_kind === "repair" || !lineMatchesRule(item, rule, tiles)) continue;
        viaItem = true;
        onTicket.set(`${repair.id}|${rule.id}|${productKey(item)}`, {
          staffId: text(item.added_by_staff_id),
          staffName: text(item.added_by_staff_name),
        });
        const at = text(item.added_at) || text(repair.updated_at) || text(repair.created_at);
        if (!inPeriod(at, period)) continue;
        const qty = qtyOf(item);
        out.get(rule.id)!.push({
          qty,
          lineTotal: money(qty * num(item.price)),
          staffId: text(item.added_by_staff_id),
          staffName: text(item.added_by_staff_name),
          at,
          productName: text(item.name) || "Item",
          receiptNumber: receipt?.receiptNumber ?? "",
          transactionId: receipt?.transactionId ?? "",
          repairId: repair.id,
          rule,
        });
      }
      for (const [key, extra] of extrasOf(repair)) {
        if (key.toLowerCase() !== rule.name.toLowerCase() && key !== rule.id) continue;
        if (!viaItem) byExtra.add(`${repair.id}|${rule.id}`);
        const at = text(extra.added_at) || text(repair.updated_at) || text(repair.created_at);
        if (!inPeriod(at, period)) continue;
        out.get(rule.id)!.push({
          qty: 1,
          lineTotal: 0,
          staffId: text(extra.staff_id),
          staffName: text(extra.staff_name),
          at,
          productName: key,
          receiptNumber: receipt?.receiptNumber ?? "",
          transactionId: receipt?.transactionId ?? "",
          repairId: repair.id,
          rule,
        });
      }
    }
  }
  const byId = new Map(transactions.map((t) => [t.id, t]));
  const cashierOf = (tx: Tx): Earner => ({
    staffId: text(tx.staff_id),
    staffName: text(tx.staff_name) || names.get(text(tx.staff_id)) || "",
  });
  for (const tx of transactions) {
    if (!inPeriod(tx.created_at, period) || tx.type === "warranty_claim") continue;
    const original = byId.get(text(tx.original_transaction_id));
    for (const l of linesOf(tx)) {
      if (isRepairLine(l) || isDepositLine(l)) continue;
      // Goods given back take back what their sale earned, from whoever earned it there: the ticket's
      // adder or the sale's cashier, never the person refunding.
      const back = isReturnLine(tx, l);
      const sale = back ? original : tx;
      const scope = sale ?? tx;
      if (!isRepairLinkedSale(scope)) continue;
      const repairId = text(scope.repair_id) || primaryRepairIdOfTransaction(scope) || "";
      const sign = back ? -1 : 1;
      for (const rule of rules) {
        if (!lineMatchesRule(l, rule, tiles)) continue;
        if (repairId && byExtra.has(`${repairId}|${rule.id}`)) continue;
        const ticketAdder = repairId ? onTicket.get(`${repairId}|${rule.id}|${productKey(l)}`) : undefined;
        // A product on the ticket counted for its adder already; paying for it at the till adds nothing.
        if (ticketAdder && !back) continue;
        const earner = ticketAdder ?? (sale ? cashierOf(sale) : null);
        if (!earner) continue;
        out.get(rule.id)!.push({
          qty: sign * Math.abs(qtyOf(l)),
          lineTotal: sign * Math.abs(lineAmount(l)),
          staffId: earner.staffId,
          staffName: earner.staffName,
          at: text(tx.created_at),
          productName: text(l.name) || "Item",
          receiptNumber: text(tx.receipt_number),
          transactionId: tx.id,
          repairId,
          rule,
        });
      }
    }
  }
  return out;
}

export interface StaffCommission {
  staffId: string;
  name: string;
  units: number;
  revenue: number;
  commission: number;
}

export function summarizeCommissionByStaff(matches: readonly CommissionMatch[]): StaffCommission[] {
  const by = new Map<string, StaffCommission>();
  for (const m of matches) {
    const s = by.get(m.staffId) ?? {
      staffId: m.staffId,
      name: m.staffName || (m.staffId ? "Staff" : "Unknown"),
      units: 0,
      revenue: 0,
      commission: 0,
    };
    s.units += m.qty;
    s.revenue = money(s.revenue + m.lineTotal);
    s.commission = money(s.commission + commissionOf(m));
    by.set(m.staffId, s);
  }
  return [...by.values()].sort((a, b) => b.commission - a.commission || b.units - a.units);
}

export interface ReceiptGroup {
  key: string;
  receiptNumber: string;
  matches: CommissionMatch[];
  lineTotal: number;
  commission: number;
}

export function groupCommissionByReceipt(matches: readonly CommissionMatch[]): ReceiptGroup[] {
  const by = new Map<string, ReceiptGroup>();
  for (const m of matches) {
    const key = m.receiptNumber || m.transactionId || m.repairId || `${m.productName}|${m.at}`;
    const g = by.get(key) ?? { key, receiptNumber: m.receiptNumber, matches: [], lineTotal: 0, commission: 0 };
    g.matches.push(m);
    g.lineTotal = money(g.lineTotal + m.lineTotal);
    g.commission = money(g.commission + commissionOf(m));
    by.set(key, g);
  }
  const newest = (g: ReceiptGroup) => g.matches.reduce((a, m) => (m.at > a ? m.at : a), "");
  return [...by.values()].sort((a, b) => newest(b).localeCompare(newest(a)));
}

export const matchCommission = commissionOf;

// ---- Repair accessory bundles.

function lastSegment(label: string): string {
  const parts = label.split(/[>›]/);
  return parts[parts.length - 1].trim().toLowerCase();
}

function glassOrCase(name: string, target: BundleTarget): boolean {
  const about = `${target.label} ${target.id}`.toLowerCase();
  const seg = lastSegment(target.label || target.id);
  if (seg && name.includes(seg)) return true;
  if (name.includes("tempered glass") && (about.includes("tempered") || about.includes("glass"))) return true;
  return /\bcase\b/.test(name) && about.includes("case");
}

const stripTileSuffix = (id: string) => id.replace(/-\d{10,}-[a-z0-9]+$/i, "").replace(/-\d{13}$/, "");

function lineMatchesTarget(l: Fields, target: BundleTarget, tiles: readonly Tile[]): boolean {
  const name = lower(l.name);
  const category = lower(l.category);
  const id = target.id.trim().toLowerCase();
  const label = target.label.trim().toLowerCase();
  if (target.source === "category") {
    if (category && (category === id || category.includes(id) || singularForm(category) === singularForm(id))) return true;
    if (name && ((id && name.includes(id)) || (label && name.includes(label)))) return true;
    return glassOrCase(name, target);
  }
  if (target.source === "inventory") return stockIdOf(l) === target.id || (!!label && name === label) || glassOrCase(name, target);
  const family = withDescendants(target.id, tiles);
  const ids = [catalogueIdOf(l), text(l.id), stockIdOf(l)].filter(Boolean);
  if (ids.some((x) => family.has(x) || family.has(stripTileSuffix(x)))) return true;
  if (label && [category, name].some((v) => v && (v === label || v.includes(label) || v.includes(singularForm(label))))) return true;
  return glassOrCase(name, target);
}

interface Candidate {
  line: Fields;
  scope: string;
  staffId: string;
  staffName: string;
  at: string;
  receiptNumber: string;
  transactionId: string;
  repairId: string;
  qty: number;
  lineTotal: number;
}

function qualifies(tx: Tx, paid: ReadonlySet<string>): boolean {
  if (!text(tx.receipt_number) || !tx.id || tx.type === "warranty_claim" || tx.type === "refund") return false;
  const lines = linesOf(tx);
  if (lines.length && lines.every(isDepositLine)) return false;
  if (!isRepairLinkedSale(tx)) return false;
  const repairId = text(tx.repair_id) || primaryRepairIdOfTransaction(tx);
  return !repairId || paid.has(repairId);
}

/** Each line filled in from its stock item, so names and categories of older lines match too. */
function filled(l: Fields, stock: ReadonlyMap<string, Fields>): Fields {
  const item = stock.get(stockIdOf(l));
  if (!item) return l;
  return {
    ...l,
    category: l.category || item.category,
    name: l.name || item.item_name,
    catalog_service_id: l.catalog_service_id ?? item.pos_service_id,
  };
}

function bundleRuleOf(b: BundleRule, bonus: boolean): CommissionRule {
  return {
    id: bonus ? `${b.id}::bonus` : b.id,
    name: b.label,
    source: "pos",
    commission_type: "fixed",
    commission_rate: 0,
    commission_fixed_amount: bonus ? b.bonus_amount : b.trigger_amount,
  };
}

const capOf = (b: BundleRule, max: number | undefined) => (!b.commission_per_unit ? 1 : max && max > 0 ? max : Infinity);

export function matchBundleRules(
  bundles: readonly BundleRule[],
  tiles: readonly Tile[],
  stockItems: readonly Fields[],
  repairs: readonly RepairRow[],
  transactions: readonly Tx[],
  period: Period,
): Map<string, CommissionMatch[]> {
  const out = new Map<string, CommissionMatch[]>();
  const live = bundles.filter((b) => b.enabled && b.trigger_targets.length);
  for (const b of live) {
    out.set(b.id, []);
    out.set(`${b.id}::bonus`, []);
  }
  if (!live.length) return out;
  const stock = new Map(stockItems.map((i) => [text(i.id), i]));
  const paid = new Set(repairs.filter((r) => isRepairFullyPaid(r as Repair, transactions)).map((r) => r.id));
  const byId = new Map(transactions.map((t) => [t.id, t]));
  const sales = transactions.filter((t) => qualifies(t, paid));
  const newestSale = new Map<string, Tx>();
  for (const tx of sales)
    for (const id of paid)
      if ((text(tx.repair_id) === id || transactionTouchesRepair(tx, id)) && text(newestSale.get(id)?.created_at) < text(tx.created_at))
        newestSale.set(id, tx);

  const candidates: Candidate[] = [];
  const fromTicket = new Map<string, Earner>(); // repair|product → who the ticket credits
  for (const repair of repairs) {
    const sale = newestSale.get(repair.id);
    if (!sale) continue;
    for (const item of itemsOf(repair)) {
      if (!isAccessoryItem(item)) continue;
      const earner: Earner = {
        staffId: text(item.added_by_staff_id) || text(sale.staff_id),
        staffName: text(item.added_by_staff_id) ? text(item.added_by_staff_name) : text(sale.staff_name),
      };
      // Known whatever the period, so that a later refund takes it back from the same person.
      fromTicket.set(`${repair.id}|${productKey(item)}`, earner);
      const at = text(item.added_at) || text(sale.created_at) || text(repair.created_at);
      if (!inPeriod(at, period) && !inPeriod(sale.created_at, period)) continue;
      const qty = qtyOf(item);
      candidates.push({
        line: filled(item, stock),
        scope: `repair:${repair.id}`,
        ...earner,
        at,
        receiptNumber: text(sale.receipt_number),
        transactionId: sale.id,
        repairId: repair.id,
        qty,
        lineTotal: money(qty * num(item.price)),
      });
    }
  }
  const scopeOf = (tx: Tx, l: Fields) => {
    const repairId = text(l.repair_id) || text(tx.repair_id) || primaryRepairIdOfTransaction(tx) || "";
    return { repairId, scope: repairId ? `repair:${repairId}` : `sale:${tx.id}` };
  };
  for (const tx of sales) {
    if (!inPeriod(tx.created_at, period)) continue;
    for (const l of linesOf(tx)) {
      if (isRepairLine(l) || isDepositLine(l) || isTradeIn(l) || isReturnLine(tx, l)) continue;
      const { repairId, scope } = scopeOf(tx, l);
      if (repairId && fromTicket.has(`${repairId}|${productKey(l)}`)) continue;
      candidates.push({
        line: filled(l, stock),
        scope,
        staffId: text(tx.staff_id),
        staffName: text(tx.staff_name),
        at: text(tx.created_at),
        receiptNumber: text(tx.receipt_number),
        transactionId: tx.id,
        repairId,
        qty: qtyOf(l),
        lineTotal: lineAmount(l),
      });
    }
  }

  for (const b of live) {
    const isTrigger = (l: Fields) => b.trigger_targets.some((t) => lineMatchesTarget(l, t, tiles));
    const isBonus = (l: Fields) => !isTrigger(l) && b.bonus_targets.some((t) => lineMatchesTarget(l, t, tiles));
    const triggerCap = capOf(b, b.trigger_max_units_per_sale);
    const bonusCap = capOf(b, b.bonus_max_units_per_sale);
    const scopes = new Map<string, Candidate[]>();
    for (const c of candidates) scopes.set(c.scope, [...(scopes.get(c.scope) ?? []), c]);
    const push = (key: string, c: Candidate, qty: number, bonus: boolean) =>
      out.get(key)!.push({
        qty,
        lineTotal: c.lineTotal,
        staffId: c.staffId,
        staffName: c.staffName,
        at: c.at,
        productName: text(c.line.name) || "Item",
        receiptNumber: c.receiptNumber,
        transactionId: c.transactionId,
        repairId: c.repairId,
        rule: bundleRuleOf(b, bonus),
      });
    for (const list of scopes.values()) {
      if (!list.some((c) => isTrigger(c.line))) continue;
      let triggers = 0;
      let bonuses = 0;
      for (const c of list) {
        if (isTrigger(c.line) && triggers < triggerCap) {
          const qty = Math.min(c.qty, triggerCap - triggers);
          triggers += qty;
          push(b.id, c, qty, false);
        } else if (isBonus(c.line) && bonuses < bonusCap) {
          const qty = Math.min(c.qty, bonusCap - bonuses);
          bonuses += qty;
          push(`${b.id}::bonus`, c, qty, true);
        }
      }
    }
    // Refunds (and an exchange's returned goods) of qualifying sales take back what the sale earned, from
    // whoever earned it in that sale's scope: the ticket's adder for a ticket's product, else the sale's
    // cashier; other refunds take back nothing.
    for (const refund of transactions) {
      if (refund.type === "warranty_claim" || !inPeriod(refund.created_at, period)) continue;
      const returned = linesOf(refund).filter((l) => isReturnLine(refund, l));
      if (!returned.length) continue;
      const original = byId.get(text(refund.original_transaction_id));
      if (!original || !qualifies(original, paid)) continue;
      const heldTrigger = linesOf(original).some((l) => isTrigger(filled(l, stock)));
      let triggers = 0;
      let bonuses = 0;
      for (const raw of returned) {
        const l = filled(raw, stock);
        const { repairId, scope } = scopeOf(original, raw);
        const earner = (repairId && fromTicket.get(`${repairId}|${productKey(raw)}`)) || {
          staffId: text(original.staff_id),
          staffName: text(original.staff_name),
        };
        const c: Candidate = {
          line: l,
          scope,
          ...earner,
          at: text(refund.created_at),
          receiptNumber: text(refund.receipt_number),
          transactionId: refund.id,
          repairId,
          qty: Math.abs(qtyOf(l)),
          lineTotal: -Math.abs(lineAmount(l)),
        };
        if (isTrigger(l) && triggers < triggerCap) {
          const qty = Math.min(c.qty, triggerCap - triggers);
          triggers += qty;
          push(b.id, c, -qty, false);
        } else if (isBonus(l) && heldTrigger && bonuses < bonusCap) {
          const qty = Math.min(c.qty, bonusCap - bonuses);
          bonuses += qty;
          push(`${b.id}::bonus`, c, -qty, true);
        }
      }
    }
  }
  return out;
}

// ---- Targets.

export interface TargetProgress {
  staffId: string;
  count: number;
  percent: number;
}

function targetPercent(count: number, target: number): number {
  return Math.min(100, Math.round((count / Math.max(target, 1)) * 100));
}

/** Counts towards one metric per staff member in the period, best first. */
export function targetProgress(
  metric: Pick<StaffMetricConfig, "metric_type" | "target_id" | "target_value">,
  repairs: readonly RepairRow[],
  transactions: readonly Tx[],
  period: Period,
): TargetProgress[] {
  const counts = new Map<string, number>();
  const add = (id: unknown, n: number) => counts.set(text(id) || "unknown", (counts.get(text(id) || "unknown") ?? 0) + n);
  const target = metric.target_id.trim();
  const targetLower = target.toLowerCase();
  if (metric.metric_type === "repair_item_category") {
    for (const r of repairs) {
      for (const item of itemsOf(r)) {
        const matches = categoriesMatch(text(item.category), target) || (!!lower(item.name) && lower(item.name).includes(targetLower));
        if (matches && (item.added_at == null || inPeriod(item.added_at, period))) add(item.added_by_staff_id, qtyOf(item));
      }
      for (const [key, extra] of extrasOf(r)) if (key === target) add(extra.staff_id, 1);
    }
  } else {
    for (const tx of transactions) {
      if (tx.type === "warranty_claim" || tx.type === "refund" || !inPeriod(tx.created_at, period)) continue;
      for (const l of linesOf(tx)) {
        const hit =
          metric.metric_type === "inventory_item"
            ? lower(l.name) === targetLower
            : expandCategories([target]).some((c) => categoriesMatch(text(l.category), c));
        if (hit) add(tx.staff_id, qtyOf(l));
      }
    }
  }
  const value = num(metric.target_value);
  return [...counts]
    .map(([staffId, count]) => ({ staffId, count, percent: targetPercent(count, value) }))
    .sort((a, b) => b.count - a.count);
}
