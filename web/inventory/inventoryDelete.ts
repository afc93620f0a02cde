// Deleting a stock item. The back-end removes the item's batches and till links
// through their keys and its photo rows and stock trail by a trigger, in the
// same statement as the item, so one delete takes everything and a device that
// deletes offline queues just that one delete: nothing of the item can be left
// behind half-way. Online the delete goes through the back-end's procedure,
// which checks the manager's PIN itself. This device drops its own copies and any writes of them
// still waiting to be sent.
import { isUnanswered, type BackendError } from "../data/backendErrors";
import { logInventoryAudit, pickInventoryAuditFields } from "../data/auditWrites";
import { deleteInventoryItemWithPin } from "../data/remote";
import { isOnline, SLOW_NETWORK_TIMEOUT_MS, withNetworkTimeout, writeTogether, type Writes } from "../data/storage";
import { fail, ok, type Result } from "../shared/result";
import type { StockItem } from "../stock/catalogue";
import { canEditInventory, type StaffMember } from "./stockMovements";

const NOT_DELETED = "The server did not delete this item. Check your permissions and try again.";
export const TOO_MANY_PINS = "Too many wrong PINs. Wait 15 minutes, then try again, or ask a manager to delete the item.";

const DEPENDENTS = ["stockBatches", "stockAuditLog", "inventoryPosServices"] as const;

/** This device's copies of the item and everything hanging off it, with their waiting writes. */
async function dropLocalCopies(w: Writes, item: StockItem): Promise<void> {
  for (const store of DEPENDENTS) {
    const rows = await w.where(store, "inventory_id", item.id);
    for (const r of rows) await w.dropQueued(store, r.id);
    await w.deleteLocal(
      store,
      rows.map((r) => r.id),
      item.shop_id,
    );
  }
  await w.dropQueued("inventory", item.id);
}

type Answer = { gone: boolean } | { error: BackendError } | { unanswered: true };

/** The back-end's procedure checks the PIN again before it deletes; its refusal names why. */
async function deleteOnBackend(item: StockItem, pin: string, staffId: string | null): Promise<Answer> {
  try {
    const { data, error } = await withNetworkTimeout(
      deleteInventoryItemWithPin(item.shop_id, item.id, pin, staffId),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    if (error) return isUnanswered(error) ? { unanswered: true } : { error };
    return { gone: (data as { deleted?: unknown } | null)?.deleted === true };
  } catch {
    return { unanswered: true };
  }
}

/**
 * Deletes the item once a manager's PIN was accepted here (the page asks for
 * it). Online the back-end checks the same PIN again and deletes first, and its
 * refusal stops everything; offline, or when it cannot be reached, the delete
 * is queued without the PIN (a PIN is never kept), so there the check on this
 * device is the only one.
 */
export async function deleteInventoryItem(shopId: string, staff: StaffMember, item: StockItem, pin: string): Promise<Result<string>> {
  if (!canEditInventory(staff.role)) return fail("You do not have permission to delete inventory items.");
  let queued = !isOnline();
  if (!queued) {
    const answer = await deleteOnBackend(item, pin, staff.id ?? null);
    if ("error" in answer) {
      if (answer.error.code === "over_request_rate_limit") return fail(TOO_MANY_PINS);
      return fail(answer.error.message || "Delete failed");
    }
    if ("gone" in answer && !answer.gone) return fail(NOT_DELETED);
    queued = "unanswered" in answer;
  }
  const written = await writeTogether(["inventory", ...DEPENDENTS], async (w) => {
    await dropLocalCopies(w, item);
    if (queued) await w.remove("inventory", item.id, { shop_id: shopId });
    else await w.deleteLocal("inventory", [item.id], shopId);
  });
  if (!written.ok) return fail(written.error || "Delete failed");
  logInventoryAudit({
    shop_id: shopId,
    inventory_id: item.id,
    event_type: "delete",
    staff_id: staff.id ?? null,
    staff_name: staff.name ?? null,
    staff_role: staff.role ?? null,
    item_name: item.item_name,
    barcode: item.barcode ?? null,
    old_values: pickInventoryAuditFields(item),
    reason: "Inventory item deleted",
  });
  return ok(`Deleted: ${item.item_name}`);
}
