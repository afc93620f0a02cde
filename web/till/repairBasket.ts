// A repair's money as basket lines: its balance laid out by the shop's receipt
// layout (one job line with its parts, itemised parts and labour, or a single
// balance line), and a deposit shared in whole pence over the repairs handed over.
import { NOTHING, roundMoney } from "../shared/money";
import { stripTicketPrefix } from "../settings/formatting";
import { isAccessoryItem, repairGrandTotal, repairLineAmount, sumRepairItems } from "../repairs/repairMoney";
import { repairAmountPaid, repairIdOfLine, type RepairTransaction } from "../sale/repairLines";
import { splitDeposit } from "../repairs/repairPayments";
import { fixedServiceLine, type BasketLine } from "../sale/basket";
import type { BasketAction } from "./basketReducer";
import type { StockItem } from "../stock/catalogue";
import type { StoreRow } from "../data/storage";

export type RepairLayout = "grouped_breakdown" | "grouped_total" | "itemized";

export function repairLayoutOf(setting: unknown): RepairLayout {
  return setting === "grouped_total" || setting === "itemized" ? setting : "grouped_breakdown";
}

/** The shop's repair category for till lines: its own category named so, else a tile's, else "Repair". */
export function repairCategoryOf(categories: unknown, tileNames: readonly string[] = []): string {
  const isRepair = (n: unknown) => typeof n === "string" && ["repair", "repairs"].includes(n.trim().toLowerCase());
  const list = Array.isArray(categories) ? categories : [];
  const own = list.map((c) => (typeof c === "string" ? c : (c as { name?: unknown })?.name)).find(isRepair);
  if (typeof own === "string") return own;
  return tileNames.find(isRepair) ?? "Repair";
}

/** The repair fields the till reads. */
/** A repair as the till takes money for it: the repairs row. */
export type TillRepair = StoreRow<"repairs">;

type Item = Record<string, unknown>;

function num(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

const positive = (v: unknown) => (num(v) > 0 ? num(v) : 0);

/** The repair's ticket as people read it at the till and on its receipt: without "TKT-". */
export function ticketOf(repair: TillRepair): string {
  const ticket = String(repair.ticket_number ?? "");
  return ticket ? stripTicketPrefix(ticket) : repair.id;
}

function deviceOf(repair: TillRepair): string {
  return [repair.device_make, repair.device_model]
    .map((s) => (typeof s === "string" ? s.trim() : ""))
    .filter(Boolean)
    .join(" ");
}

/**
 * What is left to pay on a repair at the till: its grand total less what its
 * receipts say was paid. A balance the repair lists worked out is used when it
 * lies within 0.02 of that.
 */
export function repairBalanceAtTill(repair: TillRepair, txs: readonly RepairTransaction[], listed?: number | null): number {
  const balance = Math.max(0, repairGrandTotal(repair) - repairAmountPaid(repair, txs));
  return typeof listed === "number" && Math.abs(listed - balance) <= 0.02 ? listed : balance;
}

export interface RepairLineContext {
  layout: RepairLayout;
  category: string;
  txs: readonly RepairTransaction[];
  stock: ReadonlyMap<string, StockItem>;
  /** The balance the till's lists worked out, when any. */
  listedBalance?: number | null;
  now?: number;
  random?: () => string;
}

export type RepairBasketOutcome = { status: "added"; lines: BasketLine[] } | { status: "skipped" | "zero_balance"; lines: [] };

function baseLine(repair: TillRepair, id: string, name: string, price: number, category: string | null): BasketLine {
  return fixedServiceLine(id, name, price, { repair_id: repair.id, item_kind: "repair", category });
}

const randomPart = () => Math.random().toString(36).slice(2, 7).padEnd(5, "0");

/** One of the repair's items as a priced basket line. */
function partLine(repair: TillRepair, item: Item, ctx: RepairLineContext, now: number, random: () => string): BasketLine {
  const inventoryId = typeof item.inventory_id === "string" ? item.inventory_id : "";
  const fromTile = inventoryId.startsWith("pos:");
  const stock = !fromTile && inventoryId ? ctx.stock.get(inventoryId) : undefined;
  const price = num(item.price);
  const listPrice = positive(item.list_price) || (stock && !stock.is_variable_price ? positive(stock.retail_price) : 0) || num(item.price);
  const discounted = listPrice > 0 && price < listPrice - NOTHING;
  const accessory = isAccessoryItem(item);
  const qty = num(item.qty) || 1;
  const ownCategory = typeof item.category === "string" && item.category ? item.category : null;
  const line: BasketLine = {
    id: `${inventoryId || "item"}-${now}-${random()}`,
    name: String(item.name ?? "") || "Part",
    barcode: stock?.barcode ?? null,
    price: discounted ? listPrice : price,
    original_price: discounted ? listPrice : price,
    cost_price: stock ? num(stock.cost_price) : 0,
    qty,
    tax_included: stock ? stock.tax_included !== false : true,
    source: stock ? "inventory" : "service",
    line_discount_type: discounted ? "fixed" : null,
    line_discount_value: discounted ? roundMoney((listPrice - price) * qty) : 0,
    category: accessory ? (ownCategory ?? stock?.category ?? null) : (ownCategory ?? ctx.category),
    item_kind: accessory ? "accessory" : "repair",
    repair_id: repair.id,
    repair_inventory_id: inventoryId || null,
  };
  if (fromTile) line.catalog_service_id = inventoryId.slice(4);
  return line;
}

/**
 * Items laid out against a credit (what was paid beyond them): an item the
 * credit covers is left out, a partly covered one is charged what is left.
 */
function creditedLines(
  repair: TillRepair,
  items: Item[],
  credit: number,
  ctx: RepairLineContext,
  now: number,
  random: () => string,
): BasketLine[] {
  const out: BasketLine[] = [];
  let left = credit;
  for (const item of items) {
    const amount = repairLineAmount(item);
    if (left > NOTHING && amount <= left + NOTHING) {
      left -= amount;
      continue;
    }
    const line = partLine(repair, item, ctx, now, random);
    if (left > NOTHING) {
      const unit = (amount - left) / (line.qty || 1);
      left = 0;
      out.push({ ...line, price: unit, original_price: unit, line_discount_type: null, line_discount_value: 0 });
      continue;
    }
    out.push(line);
  }
  return out;
}

/** The lines that put a repair's balance in the basket, by the shop's layout. */
export function repairBalanceLines(repair: TillRepair, basket: readonly BasketLine[], ctx: RepairLineContext): RepairBasketOutcome {
  const now = ctx.now ?? Date.now();
  const random = ctx.random ?? randomPart;
  const balance = repairBalanceAtTill(repair, ctx.txs, ctx.listedBalance);
  const name = `${deviceOf(repair)} (${ticketOf(repair)})`.trim();
  if (balance <= NOTHING) return { status: "zero_balance", lines: [] };
  if (basket.some((l) => repairIdOfLine(l) === repair.id)) return { status: "skipped", lines: [] };
  const items = (Array.isArray(repair.repair_items) ? repair.repair_items : []).filter((i): i is Item => !!i && typeof i === "object");
  if (!items.length) {
    return {
      status: "added",
      lines: [{ ...baseLine(repair, `${repair.id}-job-${now}`, `Repair: ${name}`, balance, ctx.category), line_role: "repair_job" }],
    };
  }
  const N = positive(repair.final_price) || positive(repair.quoted_price);
  const A = sumRepairItems(items, "accessory");
  const R = sumRepairItems(items, "repair");
  const G = repairGrandTotal(repair);
  const P = repairAmountPaid(repair, ctx.txs);
  const partPaid = P > NOTHING && balance > NOTHING;
  const J = Math.max(0, G - A);
  const p = partPaid ? Math.max(0, J - P) : null;
  const x = partPaid ? Math.max(0, P - J) : 0;
  const repairItems = items.filter((i) => !isAccessoryItem(i));
  const accessories = items.filter((i) => isAccessoryItem(i));
  const lines: BasketLine[] = [];

  if (ctx.layout === "itemized") {
    const credit = partPaid ? Math.min(P, J) : 0;
    lines.push(...creditedLines(repair, repairItems, credit, ctx, now, random));
    lines.push(...creditedLines(repair, accessories, x, ctx, now, random));
    const M = Math.max(0, N - R);
    const amount = p !== null && M > NOTHING ? p : M;
    if (amount > NOTHING) {
      lines.push({
        ...baseLine(repair, `${repair.id}-labour-${now}`, `Repair labour: ${name}`, amount, ctx.category),
        line_role: "repair_labour",
      });
    }
  } else {
    const job = A > 0 && Math.abs(N - (R + A)) < 0.02 ? Math.max(0, N - A) : Math.max(0, N);
    const price = p !== null ? p : P > NOTHING && balance > NOTHING ? Math.max(0, balance - A) : job;
    if (price > NOTHING) {
      lines.push({ ...baseLine(repair, `${repair.id}-job-${now}`, `Repair: ${name}`, price, ctx.category), line_role: "repair_job" });
    }
    const breakdown = ctx.layout === "grouped_breakdown";
    for (const item of repairItems) {
      const part = partLine(repair, item, ctx, now, random);
      const unit = num(item.price);
      lines.push({
        ...part,
        price: 0,
        original_price: unit,
        line_discount_type: null,
        line_discount_value: 0,
        line_role: "repair_component",
        hide_price: true,
        ...(breakdown ? { display_amount: roundMoney(unit * part.qty) } : {}),
      });
    }
    const labour = Math.max(0, N - R);
    if (breakdown && labour > NOTHING) {
      lines.push({
        ...baseLine(repair, `${repair.id}-labour-${now}`, "Labour / other work", 0, ctx.category),
        original_price: labour,
        line_role: "repair_component",
        hide_price: true,
        display_amount: roundMoney(labour),
      });
    }
    lines.push(...creditedLines(repair, accessories, x, ctx, now, random));
  }

  const charged = lines.reduce((s, l) => s + l.price * l.qty, 0);
  if (charged > balance + 0.02) {
    return {
      status: "added",
      lines: [
        {
          ...baseLine(repair, `${repair.id}-balance-${now}`, `Repair balance: ${name}`, roundMoney(balance), ctx.category),
          line_role: "repair_labour",
        },
      ],
    };
  }
  return { status: "added", lines };
}

/**
 * Deposit lines for the repairs handed over: the deposit split in whole pence,
 * one line per repair whose share is something and that has no deposit line yet.
 */
export function repairDepositLines(
  repairs: readonly TillRepair[],
  deposit: number,
  basket: readonly BasketLine[],
  now: number = Date.now(),
): BasketLine[] {
  const shares = splitDeposit(deposit, repairs.length);
  const out: BasketLine[] = [];
  repairs.forEach((repair, i) => {
    const share = shares[i];
    if (!(share > NOTHING)) return;
    const has = [...basket, ...out].some((l) => repairIdOfLine(l) === repair.id && l.name.startsWith("Deposit for Repair"));
    if (has) return;
    out.push(baseLine(repair, `deposit-${repair.id}-${now}-${i}`, `Deposit for Repair #${ticketOf(repair)}`, share, null));
  });
  return out;
}

/** The repair part a removal (or a quantity taken to 0) takes out of the basket, when the line came from a repair's items. */
export function partLeavingBasket(basket: readonly BasketLine[], action: BasketAction): { repairId: string; key: string } | null {
  if (action.type !== "remove" && action.type !== "qty") return null;
  const line = basket.find((l) => l.id === action.id);
  if (!line || (action.type === "qty" && line.qty + action.delta > 0)) return null;
  const repairId = repairIdOfLine(line);
  return repairId && line.repair_inventory_id ? { repairId, key: line.repair_inventory_id } : null;
}
