// Money this till handed out that the back-end would not count as the till did: a refund the
// back-end refused (the line had been paid back at another till), a sale held on this till because
// its printed number is taken on the back-end, and a promo code used past its limit while this till
// was offline. Each stays in view until a manager says it was dealt with (a held sale until the
// back-end takes it). What a refused return caused (stock back on the shelf, a repair's payment
// lowered) never reaches the back-end, and is taken back on this till as soon as the refusal comes.
import { liveQuery, type Table } from "dexie";
import { useEffect, useState } from "react";
import { db, isOnline, type LocalRow, type SyncQueueEntry } from "./db";
import { noteQueueChanged } from "./syncState";
import { tableByName, withNetworkTimeout } from "./supabase";
import { localStore } from "../shared/webStorage";

/** Stock a refused return would have put back on the shelf, per item. */
export interface HeldStock {
  name: string;
  qty: number;
}

/** A repair whose payment a refused return would have lowered, with what stays paid. */
export interface HeldRepairPayment {
  ticket: string | null;
  amountPaid: number;
}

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
      /** What the return would have put back in stock: not on the back-end, taken back here too. */
      stock: HeldStock[];
      /** The repairs whose amount paid stays as it was. */
      repairs: HeldRepairPayment[];
    }
  | {
      /** A sale the back-end would not take because another sale of the shop holds its number. */
      kind: "held_sale";
      id: string;
      shopId: string;
      receipt: string | null;
      total: number;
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
/** The back-end holds another sale under the sale's printed number (see the sale push). */
const HELD_SALE = /^Receipt \S+ is already used by another sale of this shop on the back-end/;

/** A queue entry of a sale or return that a manager must look at. */
function isForManager(e: SyncQueueEntry): boolean {
  return e.table === "transactions" && typeof e.error === "string" && (REFUND_REFUSED.test(e.error) || HELD_SALE.test(e.error));
}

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

/** The stores a record's effects write, besides the queue. */
const EFFECT_STORES = ["inventory", "stockBatches", "stockAuditLog", "promoCodes", "repairs"] as const;

function effectTable(store: string): Table<LocalRow, string> | null {
  return (EFFECT_STORES as readonly string[]).includes(store) ? (db.table(store) as Table<LocalRow, string>) : null;
}

function num(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** Relative columns of the effects, and the local column each moves. */
const MOVED: Record<string, [delta: string, absolute: string]> = {
  inventory: ["stock_delta", "stock_level"],
  stockBatches: ["qty_delta", "qty_remaining"],
  promoCodes: ["uses_delta", "uses_count"],
};

/** Absolute money columns of a repair that a return lowers. */
const REPAIR_MONEY = ["amount_paid", "deposit_amount"] as const;

async function effectsOf(ids: ReadonlySet<string>): Promise<SyncQueueEntry[]> {
  if (!ids.size) return [];
  const entries = await db.syncQueue.filter((e) => !!e.effectOf && ids.has(e.effectOf)).toArray();
  return entries.sort((a, b) => a.createdAt.localeCompare(b.createdAt));
}

/**
 * The back-end refused a sale or return. A refund or exchange it refused for good moves nothing
 * anywhere: its stock movements and repair payment stay queued with it (the back-end never applies
 * them without it) and are taken back on this till now, so this till shows the back-end's stock and
 * amounts paid. A held sale keeps its effects: the goods did leave, and they move on the back-end
 * once the sale is stored.
 */
export async function noteRefusedRecord(id: string, error: string): Promise<void> {
  if (!REFUND_REFUSED.test(error)) return;
  const touched = new Map<string, Set<string>>();
  await db.transaction("rw", [db.syncQueue, ...EFFECT_STORES.map((s) => db.table(s))], async () => {
    const entries = (await effectsOf(new Set([id]))).filter((e) => !e.heldBack);
    for (const e of entries) {
      if (e.operation === "update") noteTouched(touched, e);
      const table = effectTable(e.table);
      const row = table ? await table.get(e.recordId) : undefined;
      const moved = MOVED[e.table];
      if (table && row && e.operation === "update") {
        const next: LocalRow = { ...row };
        if (moved && typeof e.payload?.[moved[0]] === "number") {
          next[moved[1]] = Math.max(0, num(row[moved[1]]) - num(e.payload[moved[0]]));
        }
        if (e.table === "repairs" && e.base) {
          for (const c of REPAIR_MONEY) {
            if (typeof e.payload?.[c] === "number" && typeof e.base[c] === "number") {
              next[c] = Math.max(0, Math.round(100 * (num(row[c]) + num(e.base[c]) - num(e.payload[c]))) / 100);
            }
          }
        }
        await table.put(next);
      }
      await db.syncQueue.update(e.id, { heldBack: true });
    }
  });
  noteQueueChanged();
  // Taken back here, and then what the back-end holds (another till may have moved it meanwhile).
  await takeBackendCopies(touched);
}

function noteTouched(touched: Map<string, Set<string>>, e: SyncQueueEntry): void {
  if (!touched.has(e.table)) touched.set(e.table, new Set());
  touched.get(e.table)!.add(e.recordId);
}

/** What the refused returns would have caused, by return: the stock and the repairs' amounts paid as they stay. */
async function heldEffects(ids: ReadonlySet<string>): Promise<Map<string, { stock: HeldStock[]; repairs: HeldRepairPayment[] }>> {
  const out = new Map<string, { stock: HeldStock[]; repairs: HeldRepairPayment[] }>();
  for (const e of await effectsOf(ids)) {
    const of = e.effectOf as string;
    if (!out.has(of)) out.set(of, { stock: [], repairs: [] });
    const held = out.get(of)!;
    if (e.table === "inventory" && typeof e.payload?.stock_delta === "number") {
      const item = await db.inventory.get(e.recordId);
      held.stock.push({ name: String(item?.item_name ?? "Item"), qty: e.payload.stock_delta });
    } else if (e.table === "repairs" && REPAIR_MONEY.some((c) => typeof e.payload?.[c] === "number")) {
      const repair = await db.repairs.get(e.recordId);
      held.repairs.push({
        ticket: typeof repair?.ticket_number === "string" ? repair.ticket_number : null,
        amountPaid: num(repair?.amount_paid),
      });
    }
  }
  return out;
}

async function refundConflicts(): Promise<MoneyConflict[]> {
  const shown = await db.syncQueue.where("table").equals("transactions").filter(isForManager).toArray();
  if (!shown.length) return [];
  const rows = await db.transactions.bulkGet(shown.map((e) => e.recordId));
  const refused = shown.filter((e) => REFUND_REFUSED.test(String(e.error)));
  const effects = await heldEffects(new Set(refused.map((e) => e.recordId)));
  return shown.map((entry, i): MoneyConflict => {
    const row = rows[i];
    if (!REFUND_REFUSED.test(String(entry.error))) {
      return {
        kind: "held_sale",
        id: entry.recordId,
        shopId: String(row?.shop_id ?? entry.shop_id ?? ""),
        receipt: typeof row?.receipt_number === "string" ? row.receipt_number : null,
        total: num(row?.total_amount),
        at: String(row?.created_at ?? entry.createdAt),
        reason: String(entry.error),
      };
    }
    const parts = REFUSAL_PARTS.exec(String(entry.error));
    const held = effects.get(entry.recordId);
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
      stock: held?.stock ?? [],
      repairs: held?.repairs ?? [],
    };
  });
}

/**
 * Stores the back-end's stock levels and repair payments of records that no queued write of this
 * device still changes.
 */
async function takeBackendCopies(touched: Map<string, Set<string>>): Promise<void> {
  if (!isOnline()) return;
  const columns: Record<string, string> = {
    inventory: "id, stock_level, updated_at",
    repairs: "id, amount_paid, deposit_amount, updated_at",
  };
  for (const [store, ids] of touched) {
    const select = columns[store];
    const table = effectTable(store);
    if (!select || !table || !ids.size) continue;
    try {
      const remote = tableByName(store === "inventory" ? "inventory" : "repairs");
      const { data, error } = await withNetworkTimeout(remote.select<string, Record<string, unknown>>(select).in("id", [...ids]), 4000);
      if (error || !Array.isArray(data)) continue;
      await db.transaction("rw", table, db.syncQueue, async () => {
        for (const server of data) {
          const id = String(server.id);
          // Held-back effects of refused records are not on the back-end and never will be without them.
          const queued = await db.syncQueue
            .where("recordId")
            .equals(id)
            .filter((e) => e.table === store && !e.heldBack)
            .count();
          const local = await table.get(id);
          if (!local || queued > 0) continue;
          await table.put({ ...local, ...server, _syncStatus: "synced" } as LocalRow);
        }
      });
    } catch {
      // This device's copy, already taken back, stands until the next pull.
    }
  }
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
  // A held sale is real money taken: it stays until the back-end takes it.
  if (conflict.kind === "held_sale") return;
  await noteRefusedRecord(conflict.id, conflict.reason);
  const touched = new Map<string, Set<string>>();
  await db.transaction("rw", [db.transactions, db.syncQueue, ...EFFECT_STORES.map((s) => db.table(s))], async () => {
    const entries = await db.syncQueue.where("recordId").equals(conflict.id).toArray();
    await db.syncQueue.bulkDelete(entries.filter((e) => e.table === "transactions").map((e) => e.id));
    await db.transactions.delete(conflict.id);
    // Its effects go with it; rows it added were never on the back-end.
    const effects = await effectsOf(new Set([conflict.id]));
    await db.syncQueue.bulkDelete(effects.map((e) => e.id));
    for (const e of effects) {
      const table = effectTable(e.table);
      if (!table) continue;
      if (e.operation === "insert") await table.delete(e.recordId);
      else {
        noteTouched(touched, e);
        // A row no other write of this device waits on is what the back-end holds.
        const left = await db.syncQueue
          .where("recordId")
          .equals(e.recordId)
          .filter((q) => q.table === e.table)
          .count();
        const row = await table.get(e.recordId);
        if (row && left === 0 && row._syncStatus === "pending") await table.put({ ...row, _syncStatus: "synced" });
      }
    }
  });
  await takeBackendCopies(touched);
  console.log(`[Sync] Refused ${conflict.type} ${conflict.refundReceipt ?? conflict.id} marked as dealt with`);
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
    const subscription = liveQuery(() => db.syncQueue.where("table").equals("transactions").filter(isForManager).count()).subscribe({
      next: read,
      error: () => undefined,
    });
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
