// Stock coming in and going out on the inventory page: a delivery into a new
// batch, a removal oldest batch first, receiving an item that was on order,
// and the reorder flags. Each movement is one local write: the batch, the
// level (as a delta for the back-end's procedure), the weighted cost, any
// field change and the stock audit rows are stored together with their queue
// entries, so a movement made offline is whole or absent and the push sends
// it later.
import { logInventoryAudit } from "../data/auditWrites";
import {
  SLOW_NETWORK_TIMEOUT_MS,
  errorMessage,
  isOnline,
  nowIso,
  pushNow,
  repositories,
  writeTogether,
  type Writes,
} from "../data/storage";
import { fail, ok, type Result } from "../shared/result";
import { isStockUntracked, type StockItem } from "../stock/catalogue";
import {
  STOCK_STORES,
  alignStockBatches,
  deductOrdered,
  fetchServerStockLevel,
  insertBatch,
  localBatches,
  moveLevel,
  loadStockBatches,
  recomputeCost,
  sumBatchRemaining,
  writeStockAudit,
  type MovementContext,
  type StockBatch,
} from "../stock/stockBatches";
import { dismissed, markedOrdered, metadataOf } from "./reorder";
import type { StaffMember as StaffRow } from "../settings/peopleSettings";

/** Who makes a stock change: the staff member working at this device, when one is chosen. */
export type StaffMember = Partial<Pick<StaffRow, "id" | "name" | "role">>;

export interface StockContext extends MovementContext {
  staff: StaffMember;
}

const EDITOR_ROLES = new Set(["manager", "admin", "director"]);

export function canEditInventory(role: string | null | undefined): boolean {
  return EDITOR_ROLES.has(String(role ?? "").toLowerCase());
}

function wholeQuantity(text: unknown): number {
  const digits = String(text ?? "").replace(/\D/g, "");
  return digits ? parseInt(digits, 10) : 0;
}

const positive = (n: unknown): number | null => (Number(n) > 0 ? Number(n) : null);
const trimmed = (s: unknown): string => String(s ?? "").trim();

/** The back-end's level when it answers, so the previous level in the trail is the shared one. */
async function refreshLevel(ctx: StockContext, item: StockItem): Promise<void> {
  if (isOnline()) await fetchServerStockLevel(ctx.shopId, item.id);
}

async function levelIn(w: Writes, item: StockItem): Promise<number> {
  const local = await w.get("inventory", item.id);
  return Number((local ?? item).stock_level) || 0;
}

/** Item fields changed with a movement, queued in the same local write. */
async function patchItem(w: Writes, item: StockItem, fields: Record<string, unknown>): Promise<void> {
  if (Object.keys(fields).length === 0) return;
  const at = nowIso();
  await w.update("inventory", item.id, { ...fields, updated_at: at }, { at, base: item });
}

function afterMovement(shopId: string): void {
  void pushNow(shopId).catch(() => undefined);
}

export interface AddStockInput {
  reason: string;
  quantity: string | number;
  batchCost?: string | number | null;
  newListPrice?: string | number | null;
  batchSupplier?: string | null;
  /** The form's "Don't track stock yet" was ticked: adding stock switches tracking on. */
  wasUntracked?: boolean;
}

export interface MovementOutcome {
  message: string;
  newLevel: number;
  batchId?: string;
}

interface Receipt {
  qty: number;
  reason: string;
  auditReason: (cost: string) => string;
  cost: number;
  supplier: string | null;
  fields: (metadata: Record<string, unknown>) => Record<string, unknown>;
}

/** A delivery's unit cost (typed, else the item's), supplier (typed, else the item's) and new list price. */
function deliveryTerms(item: StockItem, batchCost: unknown, batchSupplier: unknown, newListPrice: unknown) {
  const typedSupplier = trimmed(batchSupplier);
  return {
    cost: positive(batchCost) ?? (Number(item.cost_price) || 0),
    typedSupplier,
    supplier: typedSupplier || trimmed(item.supplier_name) || null,
    listPrice: positive(newListPrice),
  };
}

/** A new batch, the level up by its quantity, the fields, the cost and the trail, in one write. */
async function receiveInto(ctx: StockContext, item: StockItem, r: Receipt) {
  return writeTogether(STOCK_STORES, async (w) => {
    const previous = await levelIn(w, item);
    const batchId = await insertBatch(w, {
      shopId: ctx.shopId,
      inventoryId: item.id,
      costPrice: r.cost,
      qty: r.qty,
      source: "purchase",
      supplierName: r.supplier,
      notes: r.reason,
    });
    const newLevel = await moveLevel(w, ctx.shopId, item.id, previous + r.qty, r.qty);
    const current = (await w.get("inventory", item.id)) ?? item;
    await patchItem(w, item, r.fields(metadataOf(current as StockItem)));
    await recomputeCost(w, item.id);
    await writeStockAudit(w, {
      ...auditOf(ctx, item),
      previous_stock: previous,
      new_stock: newLevel,
      adjustment: r.qty,
      reason: r.auditReason(ctx.formatMoney(r.cost)),
      source: "purchase",
      batch_id: batchId,
    });
    return { previous, newLevel, batchId };
  });
}

function auditOf(ctx: StockContext, item: StockItem) {
  return {
    shop_id: ctx.shopId,
    inventory_id: item.id,
    item_name: item.item_name ?? null,
    barcode: item.barcode ?? null,
    staff_id: ctx.staff.id ?? null,
    staff_name: ctx.staff.name ?? null,
  };
}

function inventoryTrail(ctx: StockContext, item: StockItem) {
  return { ...auditOf(ctx, item), staff_role: ctx.staff.role ?? null };
}

/** The checks before adding or removing: the right to adjust stock, a reason and a quantity. */
function movementChecks(
  ctx: StockContext,
  input: { reason: string; quantity: string | number },
  verb: "adding" | "removing",
): Result<{ reason: string; qty: number }> {
  if (!canEditInventory(ctx.staff.role)) return fail("You do not have permission to adjust stock.");
  const reason = trimmed(input.reason);
  if (!reason) return fail(`Please provide a reason for ${verb} stock.`);
  const qty = wholeQuantity(input.quantity);
  if (qty <= 0) return fail(`Enter a quantity before ${verb} stock.`);
  return ok({ reason, qty });
}

/** "Add Stock (New Batch)": a delivery of counted stock. */
export async function addStock(ctx: StockContext, item: StockItem, input: AddStockInput): Promise<Result<MovementOutcome>> {
  const checked = movementChecks(ctx, input, "adding");
  if (!checked.ok) return checked;
  const { reason, qty } = checked.value;
  try {
    await refreshLevel(ctx, item);
    const { cost, typedSupplier, supplier, listPrice } = deliveryTerms(item, input.batchCost, input.batchSupplier, input.newListPrice);
    const written = await receiveInto(ctx, item, {
      qty,
      reason,
      cost,
      supplier,
      auditReason: (money) => `${reason} (batch @ ${money}${typedSupplier ? ` from ${typedSupplier}` : ""})`,
      fields: (metadata) => {
        const fields: Record<string, unknown> = {};
        if (listPrice !== null) fields.retail_price = listPrice;
        const next = { ...metadata };
        if (isStockUntracked({ custom_metadata: metadata }) || input.wasUntracked) {
          next.stock_tracking = "counted";
          delete next.stock_untracked;
        }
        delete next.reorder_dismissed;
        delete next.reorder_dismissed_at;
        if (JSON.stringify(next) !== JSON.stringify(metadata)) fields.custom_metadata = next;
        return fields;
      },
    });
    if (!written.ok) return fail(written.error || "Failed to add stock batch.");
    const { previous, newLevel, batchId } = written.value;
    logInventoryAudit({
      ...inventoryTrail(ctx, item),
      event_type: "stock_add",
      previous_stock: previous,
      new_stock: newLevel,
      adjustment: qty,
      batch_id: batchId,
      reason,
    });
    afterMovement(ctx.shopId);
    return ok({ message: `Stock added: ${item.item_name} +${qty} @ ${ctx.formatMoney(cost)}`, newLevel, batchId });
  } catch (error) {
    return fail(errorMessage(error) || "Failed to add stock batch.");
  }
}

/** "Remove Stock (Deduct)": oldest batches first, one audit row per batch used. */
export async function removeStock(
  ctx: StockContext,
  item: StockItem,
  input: { reason: string; quantity: string | number },
): Promise<Result<MovementOutcome>> {
  const checked = movementChecks(ctx, input, "removing");
  if (!checked.ok) return checked;
  const { reason, qty } = checked.value;
  try {
    await refreshLevel(ctx, item);
    const written = await writeTogether(
      STOCK_STORES,
      async (w): Promise<{ refused: string } | { refused?: undefined; previous: number; newLevel: number }> => {
        const previous = await levelIn(w, item);
        if (qty > previous) return { refused: `Cannot remove ${qty} — only ${previous} in stock.` };
        const deductions = await deductOrdered(w, item.id, qty, await localBatches(item.id, w), "FIFO");
        const newLevel = await moveLevel(w, ctx.shopId, item.id, Math.max(0, previous - qty), -qty);
        await recomputeCost(w, item.id);
        const base = { ...auditOf(ctx, item), previous_stock: previous, new_stock: newLevel, source: "manual" };
        for (const d of deductions) {
          await writeStockAudit(w, {
            ...base,
            adjustment: -d.qtyDeducted,
            reason: `${reason} (batch @ ${ctx.formatMoney(d.costPrice)})`,
            batch_id: d.batchId,
          });
        }
        // Stock counted before batches were kept has none to take from; the trail still records the removal.
        if (deductions.length === 0) await writeStockAudit(w, { ...base, adjustment: -qty, reason });
        return { previous, newLevel };
      },
    );
    if (!written.ok) return fail(written.error || "Failed to remove stock from batches.");
    const removal = written.value;
    if (removal.refused !== undefined) return fail(removal.refused);
    const { previous, newLevel } = removal;
    logInventoryAudit({
      ...inventoryTrail(ctx, item),
      event_type: "stock_remove",
      previous_stock: previous,
      new_stock: newLevel,
      adjustment: -qty,
      reason,
    });
    afterMovement(ctx.shopId);
    return ok({ message: `Stock removed: ${item.item_name} -${qty}`, newLevel });
  } catch (error) {
    return fail(errorMessage(error) || "Failed to remove stock from batches.");
  }
}

export interface ReceiveInput {
  qty: string | number;
  reason?: string;
  batchCost?: string | number | null;
  batchSupplier?: string | null;
  batchListPrice?: string | number | null;
}

export const RECEIVED_REASON = "Stock received (was on order)";

/** "Receive" on the on-order tab: the delivery goes in as a batch and the on-order flag is cleared. */
export async function receiveOrderedStock(ctx: StockContext, item: StockItem, input: ReceiveInput): Promise<Result<MovementOutcome>> {
  if (!canEditInventory(ctx.staff.role)) return fail("You do not have permission to adjust stock.");
  const qty = Math.max(1, Math.floor(Number(input.qty) || 0));
  const reason = trimmed(input.reason) || RECEIVED_REASON;
  try {
    await refreshLevel(ctx, item);
    const { cost, supplier, listPrice } = deliveryTerms(item, input.batchCost, input.batchSupplier, input.batchListPrice);
    const written = await receiveInto(ctx, item, {
      qty,
      reason,
      cost,
      supplier,
      auditReason: (money) => `${reason} (batch @ ${money})`,
      fields: (metadata) => {
        const { reorder: _reorder, ...rest } = metadata;
        return { custom_metadata: rest, ...(listPrice !== null ? { retail_price: listPrice } : {}) };
      },
    });
    if (!written.ok) return fail(written.error || "Failed to receive stock.");
    afterMovement(ctx.shopId);
    return ok({
      message: `Received ${qty}× ${item.item_name} — on-order flag cleared.`,
      newLevel: written.value.newLevel,
      batchId: written.value.batchId,
    });
  } catch (error) {
    return fail(errorMessage(error) || "Failed to receive stock.");
  }
}

/** Item fields written straight to the back-end, else queued (see `updateStraight`). */
export async function writeItemFields(shopId: string, itemId: string, fields: Record<string, unknown>): Promise<Result<void>> {
  const written = await repositories.inventory.updateStraight(shopId, itemId, { ...fields, updated_at: nowIso() }, SLOW_NETWORK_TIMEOUT_MS);
  return written.ok ? ok(undefined) : fail(written.error);
}

/** Marks items as ordered from their supplier, each with its quantity (else its deficit, at least 1). */
export async function markItemsOrdered(
  ctx: StockContext,
  items: StockItem[],
  quantities: Record<string, unknown> = {},
): Promise<Result<string>> {
  if (!canEditInventory(ctx.staff.role)) return fail("You do not have permission to edit inventory.");
  const now = nowIso();
  for (const item of items) {
    const written = await writeItemFields(ctx.shopId, item.id, {
      custom_metadata: markedOrdered(item, quantities[item.id], ctx.staff, now),
    });
    if (!written.ok) return fail(written.error);
  }
  const n = items.length;
  return ok(`Marked ${n} item${n === 1 ? "" : "s"} as on order.`);
}

export function dismissPrompt(item: Pick<StockItem, "item_name">): string {
  return `Remove "${item.item_name}" from the to-order list? It will stay low stock but won't appear here until stock is replenished.`;
}

/** Drops an item from the to-order list until stock is added. */
export async function dismissFromReorder(ctx: StockContext, item: StockItem): Promise<Result<string>> {
  if (!canEditInventory(ctx.staff.role)) return fail("You do not have permission to edit inventory.");
  const written = await writeItemFields(ctx.shopId, item.id, { custom_metadata: dismissed(item, nowIso()) });
  return written.ok ? ok(`Removed ${item.item_name} from to-order list.`) : fail(written.error);
}

/**
 * The open item's batches for its delivery history. When a counted item's
 * batches hold more than its level (sales recorded before batches were kept),
 * the newest are trimmed to the count first. The level is the one stored now,
 * never a copy the page held before a movement.
 */
export async function syncBatchesToCount(shopId: string, itemId: string): Promise<StockBatch[]> {
  const batches = await loadStockBatches(itemId);
  const item = (await repositories.inventory.get(itemId)) as StockItem | undefined;
  if (!item) return batches;
  const level = Math.max(0, Number(item.stock_level) || 0);
  if (isStockUntracked(item) || sumBatchRemaining(batches) <= level) return batches;
  try {
    await alignStockBatches({
      shopId,
      inventoryId: item.id,
      targetQty: level,
      costPrice: Number(item.cost_price) || 0,
      supplierName: trimmed(item.supplier_name) || null,
      notes: "Synced to stock count",
    });
  } catch (error) {
    console.warn("[Inventory] Batch sync skipped:", error);
  }
  return loadStockBatches(item.id);
}
