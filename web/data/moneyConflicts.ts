// Money this till handed out that the back-end would not count as the till did: a refund the
// back-end refused (the line had been paid back at another till), and a promo code used past its
// limit while this till was offline. Each stays in view until a manager says it was dealt with.
import { liveQuery } from "dexie";
import { useEffect, useState } from "react";
import { db, type LocalRow } from "./db";
import { noteQueueChanged } from "./syncState";
import { localStore } from "../shared/webStorage";

export type MoneyConflict =
  | {
      kind: "refund";
      /** The refund's (or exchange's) id: its local row and its queued insert. */
      id: string;
      type: "refund" | "exchange";
      shopId: string;
      refundReceipt: string | null;
      saleReceipt: string | null;
      /** The line and the amounts, as the back-end named them. */
      line: string | null;
      paidOut: number;
      paymentMethod: string | null;
      staffName: string | null;
      at: string;
      reason: string;
    }
  | {
      kind: "promo";
      id: string;
      shopId: string;
      code: string;
      uses: number;
      maxUses: number;
      at: string;
    };

/** The back-end's refusal of a refund or exchange beyond what is left of its sale. */
const REFUND_REFUSED = /^Refund refused: /;
const REFUSAL_PARTS = /^Refund refused: (".*") of sale (\S+) — (.*)$/;

const PROMO_KEY = "halvorine-pos-promo-over-limit";
const CHANGED_EVENT = "halvorine-money-conflicts-changed";

type PromoConflict = Extract<MoneyConflict, { kind: "promo" }>;

function readPromoConflicts(): PromoConflict[] {
  try {
    const parsed: unknown = JSON.parse(localStore()?.getItem(PROMO_KEY) ?? "[]");
    return Array.isArray(parsed) ? (parsed as PromoConflict[]).filter((c) => c && c.kind === "promo" && typeof c.id === "string") : [];
  } catch {
    return [];
  }
}

function writePromoConflicts(list: PromoConflict[]): void {
  try {
    if (list.length) localStore()?.setItem(PROMO_KEY, JSON.stringify(list));
    else localStore()?.removeItem(PROMO_KEY);
  } catch {
    // Without storage the notice lives as long as the page.
  }
  if (typeof window !== "undefined") window.dispatchEvent(new Event(CHANGED_EVENT));
}

/** Records that a code's use count on the back-end went past its limit (one notice per code, the latest count). */
export function notePromoOverLimit(promo: LocalRow, uses: number): void {
  const max = typeof promo.max_uses === "number" ? promo.max_uses : null;
  if (max === null || uses <= max) return;
  const others = readPromoConflicts().filter((c) => c.id !== promo.id);
  console.warn(`[Sync] Promo code ${String(promo.code)} used ${uses} times, over its limit of ${max}`);
  writePromoConflicts([
    ...others,
    {
      kind: "promo",
      id: promo.id,
      shopId: String(promo.shop_id ?? ""),
      code: String(promo.code ?? ""),
      uses,
      maxUses: max,
      at: new Date().toISOString(),
    },
  ]);
}

/**
 * A refund the back-end refused on a direct push: the refusal goes on its queued
 * insert, where the sync mark shows it, as a push of the queue would leave it.
 */
export async function noteRefusedRefund(id: string, error: string): Promise<void> {
  if (!REFUND_REFUSED.test(error)) return;
  await db.syncQueue
    .where("recordId")
    .equals(id)
    .filter((e) => e.table === "transactions")
    .modify((e) => {
      e.error = error;
      e.attempts = (e.attempts ?? 0) + 1;
    });
  noteQueueChanged();
}

async function refundConflicts(): Promise<MoneyConflict[]> {
  const refused = await db.syncQueue
    .where("table")
    .equals("transactions")
    .filter((e) => typeof e.error === "string" && REFUND_REFUSED.test(e.error))
    .toArray();
  if (!refused.length) return [];
  const rows = await db.transactions.bulkGet(refused.map((e) => e.recordId));
  return refused.map((entry, i) => {
    const row = rows[i];
    const parts = REFUSAL_PARTS.exec(String(entry.error));
    return {
      kind: "refund",
      id: entry.recordId,
      type: row?.type === "exchange" ? "exchange" : "refund",
      shopId: String(row?.shop_id ?? entry.shop_id ?? ""),
      refundReceipt: typeof row?.receipt_number === "string" ? row.receipt_number : null,
      saleReceipt: parts ? parts[2] : null,
      line: parts ? `${parts[1]}: ${parts[3]}` : null,
      paidOut: Math.abs(Number(row?.total_amount) || 0),
      paymentMethod: typeof row?.payment_method === "string" ? row.payment_method : null,
      staffName: typeof row?.staff_name === "string" ? row.staff_name : null,
      at: String(row?.created_at ?? entry.createdAt),
      reason: String(entry.error),
    };
  });
}

/** Every conflict on this device, oldest first. */
export async function readMoneyConflicts(): Promise<MoneyConflict[]> {
  const all = [...(await refundConflicts()), ...readPromoConflicts()];
  return all.sort((a, b) => a.at.localeCompare(b.at));
}

/**
 * A manager dealt with a conflict. A refused refund leaves this till: its row and
 * its queued insert go (the back-end never held it); a promo notice is cleared.
 */
export async function markConflictDealtWith(conflict: MoneyConflict): Promise<void> {
  if (conflict.kind === "promo") {
    writePromoConflicts(readPromoConflicts().filter((c) => c.id !== conflict.id));
    return;
  }
  await db.transaction("rw", db.transactions, db.syncQueue, async () => {
    const entries = await db.syncQueue.where("recordId").equals(conflict.id).toArray();
    await db.syncQueue.bulkDelete(entries.filter((e) => e.table === "transactions").map((e) => e.id));
    await db.transactions.delete(conflict.id);
  });
  console.log(`[Sync] Refused refund ${conflict.refundReceipt ?? conflict.id} marked as dealt with`);
  noteQueueChanged();
  if (typeof window !== "undefined") window.dispatchEvent(new Event(CHANGED_EVENT));
}

/** The conflicts on this device, kept current. */
export function useMoneyConflicts(): MoneyConflict[] {
  const [list, setList] = useState<MoneyConflict[]>([]);
  useEffect(() => {
    let alive = true;
    const read = () =>
      void readMoneyConflicts().then(
        (l) => alive && setList(l),
        () => undefined,
      );
    const subscription = liveQuery(() =>
      db.syncQueue
        .where("table")
        .equals("transactions")
        .filter((e) => typeof e.error === "string" && REFUND_REFUSED.test(e.error))
        .count(),
    ).subscribe({ next: read, error: () => undefined });
    window.addEventListener(CHANGED_EVENT, read);
    window.addEventListener("storage", read);
    read();
    return () => {
      alive = false;
      subscription.unsubscribe();
      window.removeEventListener(CHANGED_EVENT, read);
      window.removeEventListener("storage", read);
    };
  }, []);
  return list;
}
