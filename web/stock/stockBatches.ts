// Stock batches costed first in, first out, and stock levels changed only by
// deltas through the back-end's procedures so that two tills never lose each
// other's sales. Every change is written here first with its queue entry, in
// one local transaction, and pushed afterwards.
import { buildStockAuditRow, type StockAuditEntry } from "../data/auditWrites";
import {
  generateUuid,
  isOnline,
  nowIso,
  repositories,
  SLOW_NETWORK_TIMEOUT_MS,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
  type Writes,
} from "../data/storage";
import { roundMoney } from "../shared/money";
import type { Result } from "../shared/result";

export interface StockBatch extends StoreRow<"stockBatches"> {
  inventory_id: string;
  cost_price: number;
  qty_received: number;
  qty_remaining: number;
  received_at: string;
  created_at: string;
  source: string;
  supplier_name: string | null;
  notes: string | null;
}

/** The stores one stock movement writes, besides the queue. */
export const STOCK_STORES = ["inventory", "stockBatches", "stockAuditLog"] as const;

export interface Deduction {
  batchId: string;
  qtyDeducted: number;
  costPrice: number;
}

const remainingOf = (b: { qty_remaining?: unknown }) => Number(b.qty_remaining) || 0;

export function sumBatchRemaining(batches: { qty_remaining?: unknown }[]): number {
  return batches.reduce((s, b) => s + remainingOf(b), 0);
}

/** The item's local batches, oldest first; inside a write, as that write sees them. */
export async function localBatches(inventoryId: string, w?: Writes): Promise<StockBatch[]> {
  const rows = (await (w
    ? w.where("stockBatches", "inventory_id", inventoryId)
    : repositories.stockBatches.where("inventory_id", inventoryId))) as StockBatch[];
  return rows.sort((a, b) => String(a.received_at ?? "").localeCompare(String(b.received_at ?? "")));
}

/** The item's batches, oldest first: the back-end's copy merged in when it answers, else the local one. */
export async function loadStockBatches(inventoryId: string): Promise<StockBatch[]> {
  try {
    if (isOnline()) {
      const { data, error } = await withNetworkTimeout(
        repositories.stockBatches.remote().select("*").eq("inventory_id", inventoryId).order("received_at", { ascending: true }),
        SLOW_NETWORK_TIMEOUT_MS,
      );
      if (!error && Array.isArray(data)) {
        const pending = new Set(
          (await repositories.stockBatches.getMany(data.map((r) => r.id))).filter((r) => r._syncStatus === "pending").map((r) => r.id),
        );
        await repositories.stockBatches.storeSynced(
          data.filter((r) => !pending.has(r.id)),
          { notify: false },
        );
      }
    }
  } catch {
    // Local batches stand in.
  }
  return localBatches(inventoryId);
}

export interface NewBatch {
  shopId: string;
  inventoryId: string;
  costPrice?: number | null;
  qty: number;
  source?: string;
  supplierName?: string | null;
  notes?: string | null;
}

/** Writes a batch inside the caller's write, with its queued insert. */
export async function insertBatch(w: Writes, input: NewBatch): Promise<string> {
  const id = generateUuid();
  const now = nowIso();
  const qty = Math.max(0, Math.floor(input.qty));
  await w.insert(
    "stockBatches",
    {
      id,
      shop_id: input.shopId,
      inventory_id: input.inventoryId,
      cost_price: Number(input.costPrice) || 0,
      qty_received: qty,
      qty_remaining: qty,
      received_at: now,
      created_at: now,
      source: input.source || "purchase",
      supplier_name: (input.supplierName ?? "").trim() || null,
      notes: input.notes ?? null,
    },
    now,
  );
  return id;
}

/** Writes a batch locally (pending, local-only) with its queued insert. */
export async function createStockBatch(input: NewBatch): Promise<string> {
  return valueOf(await writeTogether(["stockBatches"], (w) => insertBatch(w, input)));
}

function valueOf<T>(result: Result<T>): T {
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/** Takes `qty` from `batches` in the order given, inside the caller's write. */
export async function deductOrdered(
  w: Writes,
  inventoryId: string,
  qty: number,
  batches: StockBatch[],
  label: string,
): Promise<Deduction[]> {
  const out: Deduction[] = [];
  let needed = Math.max(0, Math.floor(qty));
  for (const batch of batches) {
    if (needed <= 0) break;
    const remaining = remainingOf(batch);
    if (remaining <= 0) continue;
    const taken = Math.min(remaining, needed);
    await w.delta("stockBatches", batch.id, "qty_delta", -taken);
    out.push({ batchId: batch.id, qtyDeducted: taken, costPrice: Number(batch.cost_price) || 0 });
    needed -= taken;
  }
  if (needed > 0 && out.length + batches.length > 0) {
    console.warn(`${label} deduction shortfall for ${inventoryId}: needed ${qty}, short ${needed}`);
  }
  return out;
}

export async function alignStockBatches(input: {
  shopId: string;
  inventoryId: string;
  targetQty: number;
  costPrice?: number | null;
  supplierName?: string | null;
  notes?: string | null;
}): Promise<{ previousRemaining: number; newRemaining: number; deductions: Deduction[]; createdBatchId?: string }> {
  const target = Math.max(0, Math.floor(input.targetQty));
  const written = await writeTogether(["stockBatches"], async (w) => {
    const batches = await localBatches(input.inventoryId, w);
    const current = sumBatchRemaining(batches);
    if (current === target) return { previousRemaining: current, newRemaining: target, deductions: [] };
    if (current > target) {
      const deductions = await deductOrdered(w, input.inventoryId, current - target, [...batches].reverse(), "LIFO");
      return { previousRemaining: current, newRemaining: sumBatchRemaining(await localBatches(input.inventoryId, w)), deductions };
    }
    const createdBatchId = await insertBatch(w, {
      shopId: input.shopId,
      inventoryId: input.inventoryId,
      costPrice: input.costPrice ?? 0,
      qty: target - current,
      source: "manual_adjustment",
      supplierName: input.supplierName,
      notes: input.notes || `Aligned to on-hand qty ${target}`,
    });
    return { previousRemaining: current, newRemaining: target, deductions: [], createdBatchId };
  });
  return valueOf(written);
}

let stamp = 0;
/** A modification time that is unique on this device, so the "no later write" test is exact. */
function uniqueStamp(): string {
  const t = Math.max(Date.now(), stamp + 1);
  stamp = t;
  return new Date(t).toISOString();
}

/**
 * Moves an item's level by `delta` (or to `newLevel` when no delta is given):
 * locally at once, never below 0, and queued as a delta for the back-end's
 * procedure, which the push applies once.
 */
export async function moveLevel(w: Writes, shopId: string, inventoryId: string, newLevel: number, delta?: number): Promise<number> {
  const local = await w.get("inventory", inventoryId);
  const previous = local ? Number(local.stock_level) || 0 : newLevel;
  const d = typeof delta === "number" ? delta : newLevel - previous;
  const t = uniqueStamp();
  const base =
    local ??
    ({
      id: inventoryId,
      shop_id: shopId,
      stock_level: Math.max(0, typeof delta === "number" ? previous : newLevel),
    } as StoreRow<"inventory">);
  if (d === 0) {
    const level = Math.max(0, typeof delta === "number" ? previous : newLevel);
    await w.putLocal("inventory", { ...base, stock_level: level, _syncStatus: "pending", _modifiedAt: t });
    return level;
  }
  const level = await w.delta("inventory", inventoryId, "stock_delta", d, { base, at: t, extra: { shop_id: shopId, updated_at: t } });
  return level ?? 0;
}

/** Changes an item's stock level locally and queues the change; the level never goes below 0. */
export async function adjustInventoryStockLevel(shopId: string, inventoryId: string, newLevel: number, delta?: number): Promise<number> {
  return valueOf(await writeTogether(["inventory"], (w) => moveLevel(w, shopId, inventoryId, newLevel, delta)));
}

/** Weighted average unit cost of what remains, to the penny; null when nothing remains. */
async function weightedBatchCost(inventoryId: string, w?: Writes): Promise<number | null> {
  let units = 0;
  let value = 0;
  for (const b of await localBatches(inventoryId, w)) {
    const r = remainingOf(b);
    if (r <= 0) continue;
    units += r;
    value += (Number(b.cost_price) || 0) * r;
  }
  return units > 0 ? roundMoney(value / units) : null;
}

/**
 * Sets the item's cost price to the weighted cost of its remaining batches. An
 * item with nothing left in its batches keeps its cost price: a sale never
 * turns a known cost into 0.
 */
export async function recomputeCost(w: Writes, inventoryId: string): Promise<void> {
  const cost = await weightedBatchCost(inventoryId, w);
  if (cost === null) return;
  const item = await w.get("inventory", inventoryId);
  if (!item || Number(item.cost_price) === cost) return;
  const t = uniqueStamp();
  await w.update(
    "inventory",
    inventoryId,
    { cost_price: cost },
    { at: t, queued: { shop_id: item.shop_id, cost_price: cost, updated_at: t } },
  );
}

export interface MovementContext {
  shopId: string;
  staffId?: string | null;
  staffName?: string | null;
  formatMoney: (amount: number) => string;
}

export interface MovementItem {
  id: string;
  item_name?: string | null;
  barcode?: string | null;
  stock_level?: number | null;
}

function auditBase(ctx: MovementContext, item: MovementItem, before: number, after: number, source: string) {
  return {
    shop_id: ctx.shopId,
    inventory_id: item.id,
    item_name: item.item_name ?? null,
    barcode: item.barcode ?? null,
    previous_stock: before,
    new_stock: after,
    staff_id: ctx.staffId ?? null,
    staff_name: ctx.staffName ?? null,
    source,
  };
}

/** Records a stock movement's audit row with its queued insert. */
export async function writeStockAudit(w: Writes, entry: StockAuditEntry): Promise<void> {
  const row = buildStockAuditRow(entry);
  await w.insert("stockAuditLog", row as StoreRow<"stockAuditLog">);
}

/**
 * Stock leaves for one sold line, inside the caller's local transaction:
 * batches oldest first, the level by delta, the cost, one audit row per batch
 * used. When a step fails, the level is moved and the audit row written only
 * if that has not happened yet, so a unit is never taken twice.
 */
export async function writeSaleLineMovement(
  w: Writes,
  ctx: MovementContext,
  item: MovementItem,
  qty: number,
  options: { exchange?: boolean } = {},
): Promise<void> {
  const local = await w.get("inventory", item.id);
  const before = local ? Number(local.stock_level) || 0 : Number(item.stock_level) || 0;
  const newLevel = Math.max(0, before - qty);
  const word = options.exchange ? "POS Exchange" : "POS Sale";
  const audit = auditBase(ctx, item, before, newLevel, "sale");
  let levelMoved = false;
  let audited = false;
  try {
    const deductions = await deductOrdered(w, item.id, qty, await localBatches(item.id, w), "FIFO");
    await moveLevel(w, ctx.shopId, item.id, newLevel, -qty);
    levelMoved = true;
    await recomputeCost(w, item.id);
    if (deductions.length === 0) {
      await writeStockAudit(w, { ...audit, reason: `${word} - ${qty} sold` });
      audited = true;
      return;
    }
    for (const d of deductions) {
      await writeStockAudit(w, {
        ...audit,
        adjustment: -d.qtyDeducted,
        reason: `${word} - ${d.qtyDeducted} sold (batch @ ${ctx.formatMoney(d.costPrice)})`,
        batch_id: d.batchId,
      });
      audited = true;
    }
  } catch (error) {
    console.warn("[POS] Stock batch step failed, adjusting the level only:", error);
    if (!levelMoved) await moveLevel(w, ctx.shopId, item.id, newLevel, -qty);
    if (!audited) await writeStockAudit(w, { ...audit, reason: `${word} - ${qty} sold` });
  }
}

/** Stock leaves for one sold line, as its own local write; batches from another till are read first when online. */
export async function recordSaleLineMovement(
  ctx: MovementContext,
  item: MovementItem,
  qty: number,
  options: { exchange?: boolean } = {},
): Promise<void> {
  if (isOnline()) await loadStockBatches(item.id);
  valueOf(await writeTogether(STOCK_STORES, (w) => writeSaleLineMovement(w, ctx, item, qty, options)));
}

export interface ReturnInput {
  costPrice?: number | null;
  reason: string;
  exchange?: boolean;
}

/** Stock coming back from a refund or exchange, as a new batch, inside the caller's local transaction. */
export async function writeReturnMovement(
  w: Writes,
  ctx: MovementContext,
  item: MovementItem,
  qty: number,
  input: ReturnInput,
): Promise<void> {
  const label = input.exchange ? `Exchange Return - ${input.reason}` : `Refund - ${input.reason}`;
  const cost = Number(input.costPrice) || 0;
  const local = await w.get("inventory", item.id);
  const before = local ? Number(local.stock_level) || 0 : Number(item.stock_level) || 0;
  const newLevel = before + qty;
  const audit = { ...auditBase(ctx, item, before, newLevel, "return"), adjustment: qty };
  let levelMoved = false;
  try {
    const batchId = await insertBatch(w, {
      shopId: ctx.shopId,
      inventoryId: item.id,
      costPrice: cost,
      qty,
      source: "return",
      notes: label,
    });
    await moveLevel(w, ctx.shopId, item.id, newLevel, qty);
    levelMoved = true;
    await recomputeCost(w, item.id);
    await writeStockAudit(w, { ...audit, reason: `${label} (batch @ ${ctx.formatMoney(cost)})`, batch_id: batchId });
  } catch (error) {
    console.warn("[POS] Return batch step failed, adjusting the level only:", error);
    if (!levelMoved) await moveLevel(w, ctx.shopId, item.id, newLevel, qty);
    await writeStockAudit(w, { ...audit, reason: label });
  }
}

/** A returned item that does not go back on the shelf: the audit row only, the level unchanged. */
export async function writeReturnAuditOnly(
  w: Writes,
  ctx: MovementContext,
  item: MovementItem,
  reason: string,
  source: "faulty_return" | "return",
): Promise<void> {
  const local = await w.get("inventory", item.id);
  const level = local ? Number(local.stock_level) || 0 : Number(item.stock_level) || 0;
  await writeStockAudit(w, { ...auditBase(ctx, item, level, level, source), reason });
}

/**
 * The item's stock level as the back-end holds it, stored here when this device
 * has no change of its own waiting; any failure gives the local level.
 */
export async function fetchServerStockLevel(shopId: string, inventoryId: string): Promise<number | null> {
  const local = await repositories.inventory.get(inventoryId);
  const localLevel = local ? Number(local.stock_level) || 0 : null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.inventory.remote().select("stock_level, updated_at").eq("id", inventoryId).eq("shop_id", shopId).limit(1),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    const row = Array.isArray(data) ? data[0] : undefined;
    if (error || !row) return localLevel;
    if (local?._syncStatus === "pending") return localLevel ?? 0;
    const level = Number(row.stock_level) || 0;
    if (local) await repositories.inventory.putLocal({ ...local, stock_level: level, updated_at: row.updated_at, _syncStatus: "synced" });
    return level;
  } catch {
    return localLevel;
  }
}
