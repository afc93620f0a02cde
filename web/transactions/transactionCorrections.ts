// Corrections of a stored sale after the till was keyed wrong: the payment
// method, and the staff member the sale is credited to.
import {
  columnsFor,
  isOnline,
  notifyLocalDataChanged,
  nowIso,
  repositories,
  SHOP_DATA_REFRESHED_EVENT,
  stripBookkeeping,
  writeTogether,
  type StoreRow,
} from "../data/storage";
import { paymentMethodLabel } from "../settings/formatting";
import { splitPaymentDetails, sumSplitLines, type SplitLine } from "../sale/basket";
import { REFUND_SPLIT_TOLERANCE, withinTolerance } from "../shared/money";
import { fail, ok, type Result } from "../shared/result";
import { linkedRepairIds, type StoredTransaction } from "./transactionLoading";
import { shownBackendError } from "../data/backendErrors";

type TransactionRecord = StoreRow<"transactions">;

export type CorrectionResult = { success: true; transaction: StoredTransaction; message: string } | { success: false; error: string };

const TRADE_IN_KEYS = ["trade_in", "payout_method", "customer_payout", "trade_in_contact"];

function detailsOf(tx: StoredTransaction): Record<string, unknown> {
  return tx.payment_details && typeof tx.payment_details === "object" ? (tx.payment_details as Record<string, unknown>) : {};
}

/** A dated line for the notes: "[<what> corrected <time>Z → <value> by <who>]". */
function correctionNote(existing: unknown, what: string, value: string, by: string | null | undefined, at = nowIso()): string {
  const line = `[${what} corrected ${at.slice(0, 19)}Z → ${value}${by ? ` by ${by}` : ""}]`;
  return typeof existing === "string" && existing.trim() ? `${existing}\n${line}` : line;
}

function announce(shopId: string, store = "transactions"): void {
  notifyLocalDataChanged(store, shopId);
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(SHOP_DATA_REFRESHED_EVENT, { detail: { shopId, silent: true } }));
}

/**
 * Lays `patch` over a stored transaction wherever it lives. A sale that has not
 * reached the back-end is corrected on this device, its queued insert carrying
 * the corrected row; a sale the back-end holds is corrected there first (the
 * back-end is the record other tills read), then here, and a queued change of
 * this device's copy gets the correction too so a later push cannot undo it.
 * A back-end answer that matched no row is never reported as a correction.
 */
async function applyCorrection(tx: StoredTransaction, patch: Record<string, unknown>): Promise<Result<StoredTransaction>> {
  const shopId = typeof tx.shop_id === "string" ? tx.shop_id : "";
  if (!shopId) return fail("Missing shop on this transaction.");
  const local = (await repositories.transactions.get(tx.id)) as TransactionRecord | undefined;
  const correctLocally = async (base: TransactionRecord): Promise<Result<StoredTransaction>> => {
    const next: TransactionRecord = { ...base, ...patch, _syncStatus: "pending", _localOnly: true, _modifiedAt: nowIso() };
    const written = await writeTogether(["transactions"], async (w) => {
      await w.dropQueued("transactions", tx.id);
      await w.write("transactions", next, "insert", stripBookkeeping(next));
    });
    return written.ok ? ok(stripBookkeeping(next) as StoredTransaction) : fail(written.error);
  };
  if (local && local.shop_id === shopId && local._localOnly === true) return correctLocally(local);

  let matched = false;
  try {
    const { data, error } = await repositories.transactions
      .remote()
      .update(columnsFor("transactions", patch))
      .eq("id", tx.id)
      .eq("shop_id", shopId)
      .select("id");
    if (error) return fail(shownBackendError(error));
    matched = Array.isArray(data) && data.length > 0;
  } catch (error) {
    return fail(
      shownBackendError(
        error,
        isOnline() ? "Could not reach the back-end." : "This device is offline. Correct the sale once it is online again.",
      ),
    );
  }
  if (!matched) {
    // Not on the back-end after all: it is this device's copy that has to carry the correction.
    if (local && local.shop_id === shopId) return correctLocally(local);
    return fail("This transaction was not found on the back-end or on this device.");
  }
  const base = { ...(local ?? tx), ...patch } as Record<string, unknown>;
  const stored =
    local && local._syncStatus === "pending"
      ? await repositories.transactions.update(tx.id, patch, { push: true })
      : await repositories.transactions.storeSynced([stripBookkeeping(base)]);
  if (!stored.ok) return fail(`The back-end has the correction, but this device could not store it: ${stored.error}`);
  return ok(stripBookkeeping(base) as StoredTransaction);
}

export interface PaymentCorrection {
  payment_method: string;
  payment_details?: Record<string, unknown> | null;
  /** The split parts when the method is "mixed". */
  splitLines?: SplitLine[];
}

/** The stored details for a corrected payment method (the trade-in keys carried over). */
function correctedPaymentDetails(tx: StoredTransaction, change: PaymentCorrection): Record<string, unknown> | null {
  const given = change.payment_details ?? {};
  let details: Record<string, unknown> | null = null;
  if (change.payment_method === "mixed") {
    const parts = (change.splitLines ?? []).filter((l) => l.amount >= 0.005);
    details = parts.length
      ? { ...splitPaymentDetails(parts) }
      : { cash_amount: given.cash_amount ?? 0, card_amount: given.card_amount ?? 0 };
  } else if (change.payment_method === "cash" && ("cash_received" in given || "change_due" in given)) {
    details = { cash_received: given.cash_received ?? null, change_due: given.change_due ?? null };
  }
  const stored = detailsOf(tx);
  const carried = TRADE_IN_KEYS.filter((k) => k in stored);
  if (carried.length) {
    details = details ?? {};
    for (const k of carried) details[k] = stored[k];
  }
  return details;
}

export async function correctPaymentMethod(
  tx: StoredTransaction,
  change: PaymentCorrection,
  options: { staffName?: string | null } = {},
): Promise<CorrectionResult> {
  const total = Math.abs(Number(tx.total_amount) || 0);
  if (
    change.payment_method === "mixed" &&
    change.splitLines &&
    !withinTolerance(sumSplitLines(change.splitLines), total, REFUND_SPLIT_TOLERANCE)
  ) {
    return { success: false, error: `Split payments must equal the sale total (${total.toFixed(2)}).` };
  }
  const patch = {
    payment_method: change.payment_method,
    payment_details: correctedPaymentDetails(tx, change),
    notes: correctionNote(tx.notes, "Payment method", paymentMethodLabel(change.payment_method), options.staffName),
  };
  const result = await applyCorrection(tx, patch);
  if (!result.ok) return { success: false, error: result.error || "Could not update payment method." };
  announce(String(tx.shop_id));
  return { success: true, transaction: result.value, message: "Payment method updated. Stats and sales records will use the new tender." };
}

export async function reassignTransactionStaff(
  tx: StoredTransaction,
  staff: { staff_id: string | null | undefined; staff_name: string | null | undefined },
  options: { editorStaffName?: string | null } = {},
): Promise<CorrectionResult> {
  if (tx.type !== "sale" && tx.type !== "repair_payment") {
    return { success: false, error: "Only sales and repair payments can be reassigned to another staff member." };
  }
  if (!staff.staff_id || !staff.staff_name) return { success: false, error: "Choose an active staff member." };
  const message = "Staff attribution updated. Stats and leaderboards will use the corrected staff.";
  if (staff.staff_id === tx.staff_id) return { success: true, transaction: tx, message };
  const patch = {
    staff_id: staff.staff_id,
    staff_name: staff.staff_name,
    notes: correctionNote(tx.notes, "Staff attribution", staff.staff_name, options.editorStaffName),
  };
  const result = await applyCorrection(tx, patch);
  if (!result.ok) return { success: false, error: result.error || "Could not update staff attribution." };
  const repairIds = tx.type === "repair_payment" || linkedRepairIds(tx).length ? linkedRepairIds(tx) : [];
  for (const repairId of repairIds) {
    // Through the queue: the repair's credit follows the sale also when the back-end is out of reach now.
    const updated = await repositories.repairs.update(repairId, {
      payment_by_staff_id: staff.staff_id,
      payment_by_staff_name: staff.staff_name,
      updated_at: nowIso(),
    });
    if (!updated.ok) console.warn("[Staff edit] repair payment_by sync failed:", updated.error);
  }
  announce(String(tx.shop_id));
  return { success: true, transaction: result.value, message };
}
