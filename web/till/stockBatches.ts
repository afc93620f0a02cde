// Stock batches costed first in, first out, and stock levels changed only by
// deltas through the back-end's procedures so that two tills never lose each
// other's sales. Every back-end failure falls back to a queued write.
import { logStockAudit } from "../data/auditWrites";
import { asSyncedRow, db, generateUuid, isOnline, nowIso, type LocalRow } from "../data/db";
import { supabase, withNetworkTimeout, SLOW_NETWORK_TIMEOUT_MS } from "../data/supabase";
import { queueEntriesFor, queueSyncOperation } from "../data/syncQueue";
import { roundMoney } from "../shared/money";

export interface StockBatch extends LocalRow {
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

export interface Deduction {
  batchId: string;
  qtyDeducted: number;
  costPrice: number;
}

const remainingOf = (b: { qty_remaining?: unknown }) => Number(b.qty_remaining) || 0;

export function sumBatchRemaining(batches: { qty_remaining?: unknown }[]): number {
  return batches.reduce((s, b) => s + remainingOf(b), 0);
}

async function localBatches(inventoryId: string): Promise<StockBatch[]> {
  const rows = (await db.stockBatches.where("inventory_id").equals(inventoryId).toArray()) as StockBatch[];
  return rows.sort((a, b) => String(a.received_at ?? "").localeCompare(String(b.received_at ?? "")));
}

/** The item's batches, oldest first: the back-end's copy merged in when it answers, else the local one. */
export async function loadStockBatches(inventoryId: string): Promise<StockBatch[]> {
  try {
    if (isOnline()) {
      const { data, error } = await withNetworkTimeout(
        supabase.from("stock_batches").select("*").eq("inventory_id", inventoryId).order("received_at", { ascending: true }),
        SLOW_NETWORK_TIMEOUT_MS,
      );
      if (!error && Array.isArray(data)) {
        for (const row of data as Record<string, unknown>[]) {
          const local = await db.stockBatches.get(String(row.id));
          if (local && local._syncStatus === "pending") continue;
          await db.stockBatches.put(asSyncedRow("stockBatches", row));
        }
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

/** Writes a batch locally (pending, local-only) and queues its insert. */
export async function createStockBatch(input: NewBatch): Promise<string> {
  const id = generateUuid();
  const now = nowIso();
  const qty = Math.max(0, Math.floor(input.qty));
  const row = {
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
  };
  await db.stockBatches.put({ ...row, _syncStatus: "pending", _localOnly: true, _modifiedAt: now });
  await queueSyncOperation("stockBatches", "insert", id, row);
  return id;
}

export function returnStockBatch(input: NewBatch): Promise<string> {
  return createStockBatch({ ...input, source: input.source || "return" });
}

/** True while the row's insert has not reached the back-end, so a procedure call there would match nothing. */
async function awaitsInsert(store: "stockBatches" | "inventory", row: LocalRow): Promise<boolean> {
  if (row._localOnly) return true;
  return (await queueEntriesFor(store, row.id)).some((e) => e.operation === "insert");
}

async function setBatchRemaining(batch: StockBatch, remaining: number): Promise<void> {
  const delta = remaining - remainingOf(batch);
  await db.stockBatches.put({ ...batch, qty_remaining: remaining, _syncStatus: "pending", _modifiedAt: nowIso() });
  if (delta === 0) return;
  const queue = () => queueSyncOperation("stockBatches", "update", batch.id, { qty_delta: delta, shop_id: batch.shop_id });
  if (!isOnline() || (await awaitsInsert("stockBatches", batch))) {
    await queue();
    return;
  }
  try {
    const { error } = await withNetworkTimeout(supabase.rpc("adjust_batch_remaining", { p_id: batch.id, p_delta: delta }), SLOW_NETWORK_TIMEOUT_MS);
    if (error) throw error;
    const current = await db.stockBatches.get(batch.id);
    await db.stockBatches.put({ ...(current ?? batch), qty_remaining: remaining, _syncStatus: "synced", _localOnly: false });
  } catch {
    await queue();
  }
}

async function deductOrdered(inventoryId: string, qty: number, batches: StockBatch[], label: string): Promise<Deduction[]> {
  const out: Deduction[] = [];
  let needed = Math.max(0, Math.floor(qty));
  for (const batch of batches) {
    if (needed <= 0) break;
    const remaining = remainingOf(batch);
    if (remaining <= 0) continue;
    const taken = Math.min(remaining, needed);
    await setBatchRemaining(batch, remaining - taken);
    out.push({ batchId: batch.id, qtyDeducted: taken, costPrice: Number(batch.cost_price) || 0 });
    needed -= taken;
  }
  if (needed > 0 && out.length + batches.length > 0) {
    console.warn(`${label} deduction shortfall for ${inventoryId}: needed ${qty}, short ${needed}`);
  }
  return out;
}

/** Takes `qty` units from the oldest batches first. A shortfall only logs. */
export async function deductStockFifo(inventoryId: string, qty: number): Promise<Deduction[]> {
  return deductOrdered(inventoryId, qty, await localBatches(inventoryId), "FIFO");
}

async function deductNewestFirst(inventoryId: string, qty: number): Promise<Deduction[]> {
  const batches = (await localBatches(inventoryId)).reverse();
  return deductOrdered(inventoryId, qty, batches, "LIFO");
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
  const current = sumBatchRemaining(await localBatches(input.inventoryId));
  if (current === target) return { previousRemaining: current, newRemaining: target, deductions: [] };
  if (current > target) {
    const deductions = await deductNewestFirst(input.inventoryId, current - target);
    return { previousRemaining: current, newRemaining: sumBatchRemaining(await localBatches(input.inventoryId)), deductions };
  }
  const createdBatchId = await createStockBatch({
    shopId: input.shopId,
    inventoryId: input.inventoryId,
    costPrice: input.costPrice ?? 0,
    qty: target - current,
    source: "manual_adjustment",
    supplierName: input.supplierName,
    notes: input.notes || `Aligned to on-hand qty ${target}`,
  });
  return { previousRemaining: current, newRemaining: target, deductions: [], createdBatchId };
}

let stamp = 0;
/** A modification time that is unique on this device, so the "no later write" test is exact. */
function uniqueStamp(): string {
  const t = Math.max(Date.now(), stamp + 1);
  stamp = t;
  return new Date(t).toISOString();
}

/**
 * Changes an item's stock level. Locally and on the back-end the level never
 * goes below 0. The procedure's answer replaces the local level only when no
 * later local write happened in between.
 */
export async function adjustInventoryStockLevel(shopId: string, inventoryId: string, newLevel: number, delta?: number): Promise<number> {
  const local = await db.inventory.get(inventoryId);
  const previous = local ? Number(local.stock_level) || 0 : newLevel;
  const d = typeof delta === "number" ? delta : newLevel - previous;
  const level = Math.max(0, typeof delta === "number" ? previous + delta : newLevel);
  const t = uniqueStamp();
  const base = local ?? ({ id: inventoryId, shop_id: shopId } as LocalRow);
  await db.inventory.put({ ...base, stock_level: level, _syncStatus: "pending", _modifiedAt: t });
  if (d === 0) return level;
  const queue = () => queueSyncOperation("inventory", "update", inventoryId, { shop_id: shopId, stock_delta: d, updated_at: t });
  if (!isOnline() || (local && (await awaitsInsert("inventory", local)))) {
    await queue();
    return level;
  }
  try {
    const { data, error } = await withNetworkTimeout(
      supabase.rpc("adjust_inventory_stock", { p_id: inventoryId, p_shop_id: shopId, p_delta: d }),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    const value = typeof data === "number" ? data : typeof data === "string" && data !== "" ? Number(data) : NaN;
    if (error || !Number.isFinite(value)) throw error ?? new Error("no row");
    const now = await db.inventory.get(inventoryId);
    if (now && now._modifiedAt === t) {
      await db.inventory.put({ ...now, stock_level: value, _syncStatus: "synced", _localOnly: false });
    }
    return value;
  } catch {
    await queue();
    return level;
  }
}

/** Weighted average unit cost of what remains, to the penny; null when nothing remains. */
export async function weightedBatchCost(inventoryId: string): Promise<number | null> {
  let units = 0;
  let value = 0;
  for (const b of await localBatches(inventoryId)) {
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
export async function recomputeCostFromBatches(inventoryId: string): Promise<void> {
  const cost = await weightedBatchCost(inventoryId);
  if (cost === null) return;
  const item = await db.inventory.get(inventoryId);
  if (!item || Number(item.cost_price) === cost) return;
  const t = uniqueStamp();
  await db.inventory.put({ ...item, cost_price: cost, _syncStatus: "pending", _modifiedAt: t });
  await queueSyncOperation("inventory", "update", inventoryId, { shop_id: item.shop_id, cost_price: cost, updated_at: t });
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

/** Stock leaves for one sold line: batches oldest first, the level by delta, the cost, one audit row per batch used. */
export async function recordSaleLineMovement(
  ctx: MovementContext,
  item: MovementItem,
  qty: number,
  options: { exchange?: boolean } = {},
): Promise<void> {
  const before = Number(item.stock_level) || 0;
  const newLevel = Math.max(0, before - qty);
  const word = options.exchange ? "POS Exchange" : "POS Sale";
  const audit = auditBase(ctx, item, before, newLevel, "sale");
  try {
    // Batches received on another till may not be on this device yet.
    if (isOnline()) await loadStockBatches(item.id);
    const deductions = await deductStockFifo(item.id, qty);
    await adjustInventoryStockLevel(ctx.shopId, item.id, newLevel, -qty);
    await recomputeCostFromBatches(item.id);
    if (deductions.length === 0) {
      await logStockAudit({ ...audit, reason: `${word} - ${qty} sold` });
      return;
    }
    for (const d of deductions) {
      await logStockAudit({
        ...audit,
        adjustment: -d.qtyDeducted,
        reason: `${word} - ${d.qtyDeducted} sold (batch @ ${ctx.formatMoney(d.costPrice)})`,
        batch_id: d.batchId,
      });
    }
  } catch (error) {
    console.warn("[POS] Stock batch step failed, adjusting the level only:", error);
    await adjustInventoryStockLevel(ctx.shopId, item.id, newLevel, -qty);
    await logStockAudit({ ...audit, reason: `${word} - ${qty} sold` });
  }
}

/** Stock coming back from a refund or exchange, as a new batch. */
export async function recordReturnMovement(
  ctx: MovementContext,
  item: MovementItem,
  qty: number,
  input: { costPrice?: number | null; reason: string; exchange?: boolean },
): Promise<void> {
  const before = Number(item.stock_level) || 0;
  const newLevel = before + qty;
  const label = input.exchange ? `Exchange Return - ${input.reason}` : `Refund - ${input.reason}`;
  const cost = Number(input.costPrice) || 0;
  const audit = { ...auditBase(ctx, item, before, newLevel, "return"), adjustment: qty };
  try {
    const batchId = await returnStockBatch({ shopId: ctx.shopId, inventoryId: item.id, costPrice: cost, qty, source: "return", notes: label });
    await adjustInventoryStockLevel(ctx.shopId, item.id, newLevel, qty);
    await recomputeCostFromBatches(item.id);
    await logStockAudit({ ...audit, reason: `${label} (batch @ ${ctx.formatMoney(cost)})`, batch_id: batchId });
  } catch (error) {
    console.warn("[POS] Return batch step failed, adjusting the level only:", error);
    await adjustInventoryStockLevel(ctx.shopId, item.id, newLevel, qty);
    await logStockAudit({ ...audit, reason: label });
  }
}

/**
 * The item's stock level as the back-end holds it, stored here when this device
 * has no change of its own waiting; any failure gives the local level.
 */
export async function fetchServerStockLevel(shopId: string, inventoryId: string): Promise<number | null> {
  const local = await db.inventory.get(inventoryId);
  const localLevel = local ? Number(local.stock_level) || 0 : null;
  try {
    const { data, error } = await withNetworkTimeout(
      supabase.from("inventory").select("stock_level, updated_at").eq("id", inventoryId).eq("shop_id", shopId).limit(1),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    const row = Array.isArray(data) ? (data[0] as { stock_level?: unknown; updated_at?: unknown } | undefined) : undefined;
    if (error || !row) return localLevel;
    if (local?._syncStatus === "pending") return localLevel ?? 0;
    const level = Number(row.stock_level) || 0;
    if (local) await db.inventory.put({ ...local, stock_level: level, updated_at: typeof row.updated_at === "string" ? row.updated_at : local.updated_at, _syncStatus: "synced" });
    return level;
  } catch {
    return localLevel;
  }
}
