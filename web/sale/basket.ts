// The till basket: lines, their money, the basket totals and the payment split.
// Plain arithmetic with no rounding in between, except where noted.
import { NOTHING, TILL_SPLIT_TOLERANCE, roundMoney, roundToTotal, withinTolerance } from "../shared/money";
import type { TileRef } from "../stock/catalogue";
import { fail, ok, type Result } from "../shared/result";

export type LineDiscountType = "fixed" | "percent" | null;
export type LineSource = "inventory" | "service";

export interface TradeInContact {
  first_name?: string;
  last_name?: string;
  phone?: string;
  email?: string;
}

export interface BasketLine {
  id: string;
  name: string;
  base_name?: string;
  product_detail?: string;
  receipt_name?: string;
  barcode?: string | null;
  image_url?: string | null;
  category?: string | null;
  catalog_service_id?: string | null;
  price: number;
  original_price: number;
  cost_price: number;
  qty: number;
  tax_included?: boolean;
  source: LineSource;
  line_discount_type: LineDiscountType;
  line_discount_value: number;
  is_variable_price?: boolean;
  note?: string;
  line_kind?: "trade_in";
  trade_in_contact?: TradeInContact;
  to_order?: boolean;
  repair_id?: string | null;
  // Repair and order lines fill these in; the sale record carries them as they are.
  repair_inventory_id?: string | null;
  item_kind?: string | null;
  line_role?: string | null;
  hide_price?: boolean;
  display_amount?: number | null;
  balance_of_transaction_id?: string | null;
  balance_of_receipt?: string | null;
  [extra: string]: unknown;
}

export interface Promo {
  type: "fixed" | "percent";
  value: number;
  /** The most a percentage code takes off the sale, in pounds; none when missing or not above 0. */
  max_discount?: number | null;
}

/** What a code takes off a sale base `p` (after the order discount). */
function promoDiscountOf(promo: Promo, p: number): number {
  if (p <= 0) return 0;
  if (promo.type === "fixed") return Math.min(promo.value, p);
  const off = (p * promo.value) / 100;
  const cap = Number(promo.max_discount);
  return Number.isFinite(cap) && cap > 0 ? Math.min(off, cap) : off;
}

export interface BasketTotals {
  subtotal: number;
  lineDiscountsTotal: number;
  orderDiscount: number;
  promoDiscount: number;
  totalDiscount: number;
  vat: number;
  saleVat: number;
  exVAT: number;
  total: number;
  saleDiscountRatio: number;
  hasTradeIn: boolean;
}

export interface LineBreakdown {
  item: BasketLine;
  lineSubtotal: number;
  lineVat: number;
  lineTotal: number;
}

const TRADE_IN_NAME = /trade[\s-]?in/i;

export function isTradeInLine(line: Pick<BasketLine, "line_kind" | "price">): boolean {
  return line.line_kind === "trade_in" || line.price < 0;
}

export function isTradeInName(name: string | null | undefined, sku?: string | null): boolean {
  const s = (sku ?? "").trim().toUpperCase();
  return TRADE_IN_NAME.test(name ?? "") || s === "TRADE-IN" || s === "TRADEIN";
}

export function lineGross(line: Pick<BasketLine, "price" | "qty">): number {
  return line.price * line.qty;
}

/**
 * The line after its own discount. A sale line never goes below 0; a trade-in
 * credit shrinks towards 0 and never flips into a charge.
 */
export function lineTotalAfterDiscount(line: BasketLine): number {
  const gross = lineGross(line);
  const value = Number(line.line_discount_value) || 0;
  if (!line.line_discount_type || value <= 0) return gross;
  const d = line.line_discount_type === "fixed" ? value : (Math.abs(gross) * value) / 100;
  if (gross >= 0) return Math.max(0, gross - d);
  return Math.min(0, gross + d);
}

function vatPart(t: number, taxIncluded: boolean | undefined, rate: number): { ex: number; vat: number; total: number } {
  if (taxIncluded !== false) {
    const ex = t / (1 + rate);
    return { ex, vat: t - ex, total: t };
  }
  const vat = t * rate;
  return { ex: t, vat, total: t + vat };
}

export function computeBasketTotals(
  lines: BasketLine[],
  orderDiscountType: "fixed" | "percent" | null,
  orderDiscountValue: number,
  promo: Promo | null,
  vatRate: number,
): BasketTotals {
  const rate = vatRate / 100;
  let subtotal = 0;
  let lineDiscountsTotal = 0;
  let u = 0;
  let hasTradeIn = false;
  for (const line of lines) {
    const gross = lineGross(line);
    const t = lineTotalAfterDiscount(line);
    subtotal += gross;
    lineDiscountsTotal += gross - t;
    if (isTradeInLine(line)) hasTradeIn = true;
    else u += t;
  }
  let orderDiscount = 0;
  if (orderDiscountValue > 0 && u > 0) {
    orderDiscount = orderDiscountType === "fixed" ? Math.min(orderDiscountValue, u) : (orderDiscountValue / 100) * u;
  }
  const p = Math.max(0, u - orderDiscount);
  let promoDiscount = 0;
  if (promo) promoDiscount = promoDiscountOf(promo, p);
  const h = Math.max(0, p - promoDiscount);
  const saleDiscountRatio = u > 0 ? h / u : 1;
  let vat = 0;
  let saleVat = 0;
  let exVAT = 0;
  let total = 0;
  for (const line of lines) {
    const trade = isTradeInLine(line);
    const t = trade ? lineTotalAfterDiscount(line) : lineTotalAfterDiscount(line) * saleDiscountRatio;
    const part = vatPart(t, line.tax_included, rate);
    vat += part.vat;
    exVAT += part.ex;
    total += part.total;
    if (!trade) saleVat += part.vat;
  }
  return {
    subtotal,
    lineDiscountsTotal,
    orderDiscount,
    promoDiscount,
    totalDiscount: lineDiscountsTotal + orderDiscount + promoDiscount,
    vat,
    saleVat,
    exVAT,
    total,
    saleDiscountRatio,
    hasTradeIn,
  };
}

/** The basket's discounts in whole pence. */
export interface DiscountsInPence {
  lineDiscountsTotal: number;
  orderDiscount: number;
  promoDiscount: number;
  totalDiscount: number;
}

/**
 * The discounts as printed and stored: whole pence that, taken off the
 * subtotal (with any VAT added to prices), give the rounded total. Rounding
 * each on its own can leave them a penny apart (10.05 less 10 % is 9.045,
 * charged as 9.05, while 1.005 off reads 1.01); the penny goes to the largest
 * discount, as the total is what the customer pays.
 */
export function discountsInPence(totals: BasketTotals): DiscountsInPence {
  const parts = [totals.lineDiscountsTotal, totals.orderDiscount, totals.promoDiscount];
  if (parts.every((p) => Math.abs(p) < 0.005)) return { lineDiscountsTotal: 0, orderDiscount: 0, promoDiscount: 0, totalDiscount: 0 };
  const addedVat = totals.total - totals.subtotal + totals.totalDiscount;
  const target = roundMoney(roundMoney(totals.subtotal) + roundMoney(addedVat) - roundMoney(totals.total));
  const [lineDiscountsTotal, orderDiscount, promoDiscount] = roundToTotal(parts, target);
  return {
    lineDiscountsTotal,
    orderDiscount,
    promoDiscount,
    totalDiscount: roundMoney(lineDiscountsTotal + orderDiscount + promoDiscount),
  };
}

/**
 * The VAT as printed and stored, in whole pence: the VAT added to prices is what takes the rounded
 * subtotal, less the discounts as printed, to the rounded total, so that the rows add up (a price of
 * 2.675 before VAT is 2.68 + 0.53 = 3.21, not 2.68 + 0.54); the VAT included in prices rounds on its own.
 */
export function vatInPence(totals: BasketTotals): number {
  const added = totals.total - totals.subtotal + totals.totalDiscount;
  if (Math.abs(added) < 0.005) return roundMoney(totals.vat);
  const addedPence = roundMoney(roundMoney(totals.total) - roundMoney(totals.subtotal) + discountsInPence(totals).totalDiscount);
  return roundMoney(roundMoney(totals.vat - added) + addedPence);
}

export function computeLineBreakdown(lines: BasketLine[], saleDiscountRatio: number, vatRate: number): LineBreakdown[] {
  const rate = vatRate / 100;
  return lines.map((item) => {
    const t = isTradeInLine(item) ? lineTotalAfterDiscount(item) : lineTotalAfterDiscount(item) * saleDiscountRatio;
    const part = vatPart(t, item.tax_included, rate);
    return { item, lineSubtotal: part.ex, lineVat: part.vat, lineTotal: part.total };
  });
}

/** What the customer pays now: the total less a new supplier order's later balance. */
export function amountDueNow(total: number, orderBalanceDue = 0): number {
  return roundMoney(total - (orderBalanceDue || 0));
}

export function refundDue(total: number): number {
  return total < 0 ? Math.abs(total) : 0;
}

export function changeDue(cashReceived: number, dueNow: number, method: string): number {
  return dueNow > 0 && method === "cash" ? Math.max(0, cashReceived - dueNow) : 0;
}

/**
 * The "Exact" cash amount: the total in whole pence, so that floating-point
 * noise (0.10 × 3 = 0.30000000000000004) never rounds a penny up.
 */
export function exactCashAmount(total: number): number {
  return roundMoney(total);
}

const QUICK_CASH: Record<string, number[]> = {
  GBP: [5, 10, 20, 50],
  USD: [1, 5, 10, 20, 50, 100],
  EUR: [5, 10, 20, 50, 100, 200],
};

/**
 * Amounts worth offering for a total: the notes ≥ total ÷ 4 that pay it, and always two. A tapped amount
 * is the cash received, and one below the total is refused, so where the notes alone fall short the two
 * largest stand for the total rounded up to a whole number of them (£251.94: £260 and £300).
 */
export function quickCashAmounts(currency: string | null | undefined, total: number): number[] {
  const notes = QUICK_CASH[(currency ?? "GBP").toUpperCase()] ?? QUICK_CASH.GBP;
  const paying = notes.filter((n) => n >= total / 4 && n + NOTHING >= total);
  if (paying.length >= 2) return paying;
  const roundUps = notes.slice(-2).map((n) => Math.ceil((total - NOTHING) / n) * n);
  return [...new Set([...paying, ...roundUps])].sort((a, b) => a - b);
}

/** The cash received, or why it cannot be taken. */
export type CashCheck = Result<number>;

/**
 * The cash taken for a sale: an empty field means the exact amount; a typed
 * amount below the amount due is refused rather than recorded as paid.
 */
export function checkCashReceived(typed: number | null, dueNow: number, formatMoney: (n: number) => string): CashCheck {
  if (typed === null || dueNow <= 0) return ok(typed ?? Math.max(0, dueNow));
  if (typed + NOTHING < dueNow) {
    return fail(
      `Cash received is less than the amount due (${formatMoney(dueNow)}). Enter at least that amount, or leave it empty for exact cash.`,
    );
  }
  return ok(typed);
}

// ---------------------------------------------------------------------------
// Adding and changing lines

export interface StockItemRef {
  id: string;
  item_name: string;
  barcode?: string | null;
  category?: string | null;
  retail_price?: number | null;
  cost_price?: number | null;
  tax_included?: boolean | null;
  is_variable_price?: boolean | null;
  image_url?: string | null;
}

/** What the price keypad adds to a typed price: quantity, VAT basis and a product name. */
export type LineExtras = Pick<AddOptions, "qty" | "taxIncluded" | "productDetail">;

export interface AddOptions {
  price?: number | null;
  taxIncluded?: boolean | null;
  qty?: number | null;
  productDetail?: string | null;
  tile?: TileRef | null;
  now?: number;
}

function withQty(line: BasketLine, addQty: number): BasketLine {
  return { ...line, qty: line.qty + addQty };
}

/**
 * The price of a new line from the catalogue price s and the entered price a:
 * below the catalogue price it is the catalogue price with a fixed discount.
 */
function priceFields(
  s: number,
  a: number,
  qty: number,
): Pick<BasketLine, "price" | "original_price" | "line_discount_type" | "line_discount_value"> {
  const discounted = s > 0 && a < s - NOTHING;
  return {
    price: discounted ? s : a,
    original_price: s > 0 ? s : a,
    line_discount_type: discounted ? "fixed" : null,
    line_discount_value: discounted ? (s - a) * qty : 0,
  };
}

/** Adds a stock item; a plain catalogue-price line of the same item merges. */
export function addStockItem(basket: BasketLine[], item: StockItemRef, opts: AddOptions = {}): { basket: BasketLine[]; line: BasketLine } {
  const qty = Math.max(1, Math.floor(opts.qty || 1));
  const s = item.is_variable_price ? 0 : Number(item.retail_price) || 0;
  const a = typeof opts.price === "number" && Number.isFinite(opts.price) ? opts.price : s;
  const taxIncluded = opts.taxIncluded ?? item.tax_included ?? true;
  const discounted = s > 0 && a < s - NOTHING;
  const detail = (opts.productDetail ?? "").trim().slice(0, 120);
  const ownLine = !!item.is_variable_price || discounted || Math.abs(a - s) > NOTHING || detail !== "";
  const tile = opts.tile ?? null;
  if (!ownLine) {
    const at = basket.findIndex((l) => l.id === item.id && l.source === "inventory");
    if (at >= 0) {
      const merged = withQty(basket[at], qty);
      const next = basket.slice();
      next[at] = merged;
      return { basket: next, line: merged };
    }
  }
  let receipt: string;
  if (detail) {
    receipt = tile ? `${tile.fullPath} > ${detail}` : item.category ? `${item.category} > ${detail}` : detail;
  } else {
    receipt = tile ? tile.displayName : item.category ? `${item.category} — ${item.item_name}` : item.item_name;
  }
  const line: BasketLine = {
    id: ownLine ? `${item.id}-${opts.now ?? Date.now()}` : item.id,
    name: detail || tile?.name || item.item_name,
    base_name: tile?.name || item.item_name,
    receipt_name: receipt,
    barcode: item.barcode ?? null,
    image_url: item.image_url ?? null,
    category: tile ? (tile.rootCategory ?? item.category ?? null) : (item.category ?? null),
    catalog_service_id: tile?.id ?? null,
    ...priceFields(s, a, qty),
    cost_price: Number(item.cost_price) || 0,
    qty,
    tax_included: taxIncluded,
    source: "inventory",
    is_variable_price: ownLine,
  };
  if (detail) line.product_detail = detail;
  return { basket: [...basket, line], line };
}

/** Adds a service tile (keypad confirmed); merges only a plain line of the same tile and VAT basis. */
export function addServiceTile(basket: BasketLine[], tile: TileRef, opts: AddOptions = {}): { basket: BasketLine[]; line: BasketLine } {
  const qty = Math.max(1, Math.floor(opts.qty || 1));
  const s = (Number(tile.price) || 0) > 0 ? Number(tile.price) : 0;
  const a = typeof opts.price === "number" && Number.isFinite(opts.price) ? opts.price : s;
  const taxIncluded = opts.taxIncluded ?? tile.tax_included ?? true;
  const discounted = s > 0 && a < s - NOTHING;
  const detail = (opts.productDetail ?? "").trim().slice(0, 120);
  const openPrice = tile.type === "item" && !(s > 0);
  const ownLine = openPrice || discounted || Math.abs(a - s) > NOTHING || detail !== "";
  if (!ownLine) {
    const at = basket.findIndex(
      (l) => l.id === tile.id && l.source === "service" && (l.tax_included !== false) === (taxIncluded !== false) && !l.line_discount_type,
    );
    if (at >= 0) {
      const merged = withQty(basket[at], qty);
      const next = basket.slice();
      next[at] = merged;
      return { basket: next, line: merged };
    }
  }
  const line: BasketLine = {
    id: ownLine ? `${tile.id}-${opts.now ?? Date.now()}` : tile.id,
    name: detail || tile.name,
    base_name: tile.name,
    receipt_name: detail ? `${tile.fullPath} > ${detail}` : tile.displayName,
    barcode: null,
    category: tile.rootCategory ?? null,
    catalog_service_id: tile.id,
    ...priceFields(s, a, qty),
    cost_price: 0,
    qty,
    tax_included: taxIncluded,
    source: "service",
    is_variable_price: ownLine,
  };
  if (detail) line.product_detail = detail;
  return { basket: [...basket, line], line };
}

/** A service line at a set price, one of it, VAT included and undiscounted: the shape of repair, deposit and balance lines. */
export function fixedServiceLine(id: string, name: string, price: number, extra: Partial<BasketLine> = {}): BasketLine {
  return {
    id,
    name,
    price,
    original_price: price,
    cost_price: 0,
    qty: 1,
    tax_included: true,
    source: "service",
    line_discount_type: null,
    line_discount_value: 0,
    is_variable_price: false,
    ...extra,
  };
}

export function makeTradeInLine(input: {
  description: string;
  note?: string;
  amount: number;
  contact?: TradeInContact | null;
  now?: number;
}): BasketLine {
  const amount = Math.abs(input.amount);
  const line = fixedServiceLine(`trade-in-${input.now ?? Date.now()}`, input.description.trim() || "Trade-In", -amount, {
    line_kind: "trade_in",
    category: "Trade-In",
  });
  const note = (input.note ?? "").trim().slice(0, 200);
  if (note) line.note = note;
  const c = input.contact;
  if (c && Object.values(c).some((v) => typeof v === "string" && v.trim() !== "")) line.trade_in_contact = c;
  return line;
}

/** Quantity −/+: 0 removes the line; a fixed discount scales per unit; the price goes back to the catalogue price. */
export function changeLineQty(basket: BasketLine[], id: string, delta: number): BasketLine[] {
  const out: BasketLine[] = [];
  for (const line of basket) {
    if (line.id !== id) {
      out.push(line);
      continue;
    }
    const qty = Math.max(0, line.qty + delta);
    if (qty === 0) continue;
    const next: BasketLine = { ...line, qty, price: line.original_price };
    if (line.line_discount_type === "fixed" && line.qty > 0) next.line_discount_value = (line.line_discount_value / line.qty) * qty;
    out.push(next);
  }
  return out;
}

export function removeLine(basket: BasketLine[], id: string): BasketLine[] {
  return basket.filter((l) => l.id !== id);
}

function replaceLine(basket: BasketLine[], id: string, fn: (line: BasketLine) => BasketLine): BasketLine[] {
  return basket.map((l) => (l.id === id ? fn(l) : l));
}

/** Edits the amount per unit; below the catalogue price it becomes a fixed discount. */
export function setLineUnitAmount(basket: BasketLine[], id: string, amount: number): BasketLine[] {
  return replaceLine(basket, id, (line) => {
    if (isTradeInLine(line)) {
      const credit = -Math.abs(amount);
      return { ...line, price: credit, original_price: credit, line_discount_type: null, line_discount_value: 0 };
    }
    const base = line.original_price > 0 ? line.original_price : line.price;
    const a = Math.max(0, roundMoney(amount));
    if (a + NOTHING < base) {
      return {
        ...line,
        price: base,
        original_price: base,
        line_discount_type: "fixed",
        line_discount_value: roundMoney((base - a) * line.qty),
      };
    }
    return { ...line, price: a, original_price: base, line_discount_type: null, line_discount_value: 0 };
  });
}

/** "<symbol> off" per unit. */
export function setLineFixedOff(basket: BasketLine[], id: string, perUnit: number): BasketLine[] {
  return replaceLine(basket, id, (line) => ({
    ...line,
    price: line.original_price,
    line_discount_type: "fixed",
    line_discount_value: Math.min(line.original_price, Math.max(0, perUnit)) * line.qty,
  }));
}

/** "% off", clamped to 0–100. */
export function setLinePercentOff(basket: BasketLine[], id: string, percent: number): BasketLine[] {
  return replaceLine(basket, id, (line) => ({
    ...line,
    price: line.original_price,
    line_discount_type: "percent",
    line_discount_value: Math.min(100, Math.max(0, percent)),
  }));
}

export function clearLineDiscount(basket: BasketLine[], id: string): BasketLine[] {
  return replaceLine(basket, id, (line) => ({ ...line, price: line.original_price, line_discount_type: null, line_discount_value: 0 }));
}

/**
 * "Product name": the line is named by the detail (or its base name again when
 * cleared); the receipt keeps the tile's path in front of it.
 */
export function setLineProductName(basket: BasketLine[], id: string, text: string, tile: TileRef | null): BasketLine[] {
  const detail = text.trim().slice(0, 120);
  return replaceLine(basket, id, (line) => {
    const base = line.base_name || line.name;
    const next: BasketLine = { ...line, name: detail || base };
    next.receipt_name = tile ? (detail ? `${tile.fullPath} > ${detail}` : tile.displayName) : detail || base;
    if (detail) next.product_detail = detail;
    else delete next.product_detail;
    return next;
  });
}

// ---------------------------------------------------------------------------
// Split payments

export type SplitMethod = "cash" | "card" | "transfer" | "invoice";
export const SPLIT_METHODS: SplitMethod[] = ["cash", "card", "transfer", "invoice"];
export const SPLIT_LABELS: Record<SplitMethod, string> = { cash: "Cash", card: "Card", transfer: "Bank", invoice: "Invoice" };
const MAX_SPLIT_LINES = 4;

export interface SplitLine {
  id: string;
  method: SplitMethod;
  amount: number;
}

export function initialSplitLines(total: number): SplitLine[] {
  return [
    { id: "split-1", method: "cash", amount: roundMoney(Math.max(0, total)) },
    { id: "split-2", method: "card", amount: 0 },
  ];
}

export function sumSplitLines(lines: SplitLine[]): number {
  return roundMoney(lines.reduce((sum, l) => sum + (Number(l.amount) || 0), 0));
}

function clean(amount: number): number {
  return Math.max(0, roundMoney(Number(amount) || 0));
}

function setAmount(line: SplitLine, amount: number): SplitLine {
  return line.amount === amount ? line : { ...line, amount };
}

export function editSplitAmount(lines: SplitLine[], index: number, amount: number, total: number): SplitLine[] {
  const t = clean(total);
  const amounts = lines.map((l) => clean(l.amount));
  if (lines.length === 1) return [setAmount(lines[0], t)];
  const last = lines.length - 1;
  const balance = index === last ? last - 1 : last;
  amounts[index] = Math.min(clean(amount), t);
  const others = amounts.map((_, i) => i).filter((i) => i !== index && i !== balance);
  const sumOthers = () => others.reduce((s, i) => s + amounts[i], 0);
  for (let k = others.length - 1; k >= 0; k--) {
    const excess = roundMoney(sumOthers() + amounts[index] - t);
    if (excess <= 0) break;
    const i = others[k];
    amounts[i] = roundMoney(amounts[i] - Math.min(amounts[i], excess));
  }
  amounts[balance] = roundMoney(Math.max(0, t - amounts[index] - sumOthers()));
  return lines.map((l, i) => setAmount(l, amounts[i]));
}

export function rebalanceSplitLines(lines: SplitLine[], total: number): SplitLine[] {
  const t = clean(total);
  if (lines.length === 0) return initialSplitLines(t);
  if (lines.length === 1) return [setAmount(lines[0], t)];
  const amounts = lines.map((l) => clean(l.amount));
  const last = lines.length - 1;
  const before = () => amounts.slice(0, last).reduce((s, a) => s + a, 0);
  for (let i = last - 1; i >= 0; i--) {
    const excess = roundMoney(before() - t);
    if (excess <= 0) break;
    amounts[i] = roundMoney(amounts[i] - Math.min(amounts[i], excess));
  }
  amounts[last] = roundMoney(Math.max(0, t - before()));
  return lines.map((l, i) => setAmount(l, amounts[i]));
}

/** The split lines when "Split" is chosen, built for the amount due now. */
export function splitLinesForMethodChoice(lines: SplitLine[], dueNow: number): SplitLine[] {
  const due = Math.max(0, dueNow);
  if (lines.length < 2 || sumSplitLines(lines) < 0.01) return initialSplitLines(due);
  return rebalanceSplitLines(lines, due);
}

export function addSplitLine(lines: SplitLine[], now: number = Date.now()): SplitLine[] {
  if (lines.length >= MAX_SPLIT_LINES) return lines;
  const used = new Set(lines.map((l) => l.method));
  const method = SPLIT_METHODS.find((m) => !used.has(m)) ?? SPLIT_METHODS[0];
  return [...lines, { id: `split-${now}`, method, amount: 0 }];
}

export function removeSplitLine(lines: SplitLine[], index: number, total: number): SplitLine[] {
  if (lines.length <= 2) return lines;
  return rebalanceSplitLines(
    lines.filter((_, i) => i !== index),
    total,
  );
}

export function isSplitValid(lines: SplitLine[], dueNow: number): boolean {
  return withinTolerance(sumSplitLines(lines), dueNow, TILL_SPLIT_TOLERANCE);
}

function splitTotalsByMethod(lines: SplitLine[]): Record<SplitMethod, number> {
  const out: Record<SplitMethod, number> = { cash: 0, card: 0, transfer: 0, invoice: 0 };
  for (const l of lines) out[l.method] = (out[l.method] ?? 0) + (Number(l.amount) || 0);
  for (const m of SPLIT_METHODS) out[m] = roundMoney(out[m]);
  return out;
}

export interface SplitDetails {
  cash_amount: number;
  card_amount: number;
  splits: { method: SplitMethod; amount: number }[];
}

export function splitPaymentDetails(lines: SplitLine[]): SplitDetails {
  const totals = splitTotalsByMethod(lines);
  return {
    cash_amount: totals.cash,
    card_amount: totals.card,
    splits: lines.filter((l) => l.amount >= 0.005).map((l) => ({ method: l.method, amount: roundMoney(l.amount) })),
  };
}

export function splitReceiptParts(lines: SplitLine[]): { label: string; amount: number }[] {
  return lines.filter((l) => l.amount >= 0.005).map((l) => ({ label: SPLIT_LABELS[l.method], amount: roundMoney(l.amount) }));
}

export function splitLinesFromDetails(details: unknown, total: number): SplitLine[] {
  const d = (details && typeof details === "object" ? details : {}) as Partial<SplitDetails>;
  const splits = Array.isArray(d.splits) ? d.splits : [];
  const lines: SplitLine[] = splits
    .filter((s) => s && SPLIT_METHODS.includes(s.method as SplitMethod))
    .slice(0, MAX_SPLIT_LINES)
    .map((s, i) => ({ id: `split-${i + 1}`, method: s.method as SplitMethod, amount: clean(Number(s.amount)) }));
  if (lines.length >= 2) return lines;
  const cash = clean(Number(d.cash_amount));
  const card = clean(Number(d.card_amount));
  if (cash > 0 || card > 0)
    return [
      { id: "split-1", method: "cash", amount: cash },
      { id: "split-2", method: "card", amount: card },
    ];
  return initialSplitLines(total);
}
