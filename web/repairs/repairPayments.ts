// What has been paid towards a repair, kept in line with its receipts, and the
// hand-off of repairs to the till for a payment or a deposit.
import {
  errorMessage,
  isOnline,
  notifyLocalDataChanged,
  nowIso,
  repositories,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
} from "../data/storage";
import { repairHandoff, tillAddress } from "../sale/tillHandoff";
import { NOTHING, toPence } from "../shared/money";
import { readStoredJson, removeStored, writeStored } from "../shared/storage";
import {
  dedupeTransactionsByReceipt,
  repairAmountPaid,
  transactionAmountForRepair,
  transactionTouchesRepair,
  type RepairTransaction,
} from "../sale/repairLines";
import { isPaidInFull } from "./repairMoney";
import type { Repair } from "./repairRecord";

type Transaction = StoreRow<"transactions">;

export function isRepairFullyPaid(repair: Repair, txs: readonly RepairTransaction[]): boolean {
  return isPaidInFull(repair, repairAmountPaid(repair, txs));
}

/**
 * The `amount_paid` the receipts call for, or null to leave the stored one.
 * The receipts raise it freely. They lower it only when they are known to be
 * all of the repair's receipts (`complete`: the back-end was read, by the
 * repair and by its lines), or as far as the refunds among them explain: a
 * device that holds only some of the receipts must not bring a paid balance back.
 */
export function reconciledAmountPaid(
  repairId: string,
  stored: number,
  txs: readonly RepairTransaction[],
  complete: boolean,
): number | null {
  const touching = txs.filter((t) => transactionTouchesRepair(t, repairId));
  if (!touching.length) return null;
  const paid = Math.max(
    0,
    touching.reduce((s, t) => s + transactionAmountForRepair(t, repairId), 0),
  );
  let next = paid;
  if (paid < stored && !complete) {
    const refunded = touching.filter((t) => t.type === "refund").reduce((s, t) => s + Math.abs(transactionAmountForRepair(t, repairId)), 0);
    next = Math.max(paid, stored - refunded);
  }
  return Math.abs(next - stored) > NOTHING ? next : null;
}

const RECONCILE_TIMEOUT_MS = 8_000;

/** The back-end's transactions of a repair: by the repair named on them and by lines that name it. Null when it cannot be read. */
async function backendTransactionsOf(shopId: string, repairId: string): Promise<Transaction[] | null> {
  if (!isOnline()) return null;
  try {
    const table = () => repositories.transactions.remote().select("*").eq("shop_id", shopId);
    const [byRepair, byLine] = await Promise.all([
      withNetworkTimeout(table().eq("repair_id", repairId).order("created_at", { ascending: false }), RECONCILE_TIMEOUT_MS),
      withNetworkTimeout(
        table()
          .filter("items", "cs", JSON.stringify([{ repair_id: repairId }]))
          .order("created_at", { ascending: false }),
        RECONCILE_TIMEOUT_MS,
      ),
    ]);
    if (byRepair.error || byLine.error) {
      console.warn("[Repairs] Reading the receipts of a repair failed:", (byRepair.error ?? byLine.error)?.message);
      return null;
    }
    return [...(byRepair.data ?? []), ...(byLine.data ?? [])] as Transaction[];
  } catch {
    return null;
  }
}

const latestRun = new Map<string, number>();
let runs = 0;

export interface ReconcileOutcome {
  /** The repair's receipts, one per receipt number. */
  transactions: Transaction[];
  /** The new `amount_paid` when it changed. */
  amountPaid: number | null;
}

/**
 * Brings a repair's stored `amount_paid` in line with its receipts (local, and
 * the back-end's when it answers). A newer run for the same repair discards
 * this one's result (null).
 */
export async function reconcileRepairAmountPaid(shopId: string, repairId: string): Promise<ReconcileOutcome | null> {
  const run = ++runs;
  latestRun.set(repairId, run);
  try {
    const local = (await repositories.transactions.shopRows(shopId)).filter((t) => transactionTouchesRepair(t, repairId));
    const remote = await backendTransactionsOf(shopId, repairId);
    if (remote) {
      const fresh = remote.filter((r) => !local.some((l) => l.id === r.id && l._syncStatus === "pending"));
      if (fresh.length) await repositories.transactions.storeSynced(fresh, { notify: false });
    }
    if (latestRun.get(repairId) !== run) return null;
    const byId = new Map<string, Transaction>();
    for (const t of [...(remote ?? []), ...local]) byId.set(t.id, t);
    const transactions = dedupeTransactionsByReceipt([...byId.values()]).filter((t) => transactionTouchesRepair(t, repairId));
    notifyLocalDataChanged("transactions", shopId);

    const repair = await repositories.repairs.get(repairId);
    if (!repair) return { transactions, amountPaid: null };
    const stored = typeof repair.amount_paid === "number" ? repair.amount_paid : 0;
    const next = reconciledAmountPaid(repairId, stored, transactions, remote !== null);
    if (next === null) return { transactions, amountPaid: null };
    const written = await writeTogether(["repairs"], async (w) => {
      const at = nowIso();
      await w.update("repairs", repairId, { amount_paid: next, updated_at: at }, { at });
    });
    if (!written.ok) throw new Error(written.error);
    return { transactions, amountPaid: next };
  } catch (error) {
    console.error("[Repairs] amount_paid reconcile from receipts failed:", errorMessage(error));
    return null;
  }
}

// ---- Hand-off to the till ----------------------------------------------------

export const REPAIR_HANDOFF_KEY = "halvorine-repair-intake-after-payment";
export const PENDING_REPAIRS_KEY = "halvorine-pos-pending-repairs";

export type HandoffIntent = "intake" | "view_payment";

export interface RepairHandoff {
  repairId: string;
  ticketNumber: string | null;
  intent?: HandoffIntent;
  paymentDone?: boolean;
}

/** The columns that never leave the repair's own fields: the device's unlock secrets. */
const DEVICE_SECRETS = ["pin", "lock_pattern"] as const;

/** A repair row as it may be kept outside the database: the unlock secrets masked. */
function withoutDeviceSecrets<T extends Record<string, unknown>>(row: T): T {
  const copy: Record<string, unknown> = { ...row };
  for (const key of DEVICE_SECRETS) if (copy[key] !== undefined && copy[key] !== null && copy[key] !== "") copy[key] = null;
  return copy as T;
}

/** The till's address for the repairs handed over: the deposit, or the balance when there is none. */
export function depositTillAddress(repairs: readonly Repair[], deposit: number): string {
  return tillAddress(repairHandoff(repairs, deposit > 0 ? { kind: "deposit", amount: deposit } : { kind: "balance" }));
}

export interface SendToTillSteps {
  /** Holds off the screen lock, closes the page's dialogs, form and view and clears its kept state. */
  leavePage: () => void;
  navigate: (address: string) => void;
}

/** Hands repairs to the till for their balance, or for a deposit split between them. */
export function sendRepairsToTill(
  repairs: readonly Repair[],
  deposit: number,
  steps: SendToTillSteps,
  intent: HandoffIntent = "intake",
): void {
  if (!repairs.length) return;
  const first = repairs[0];
  const handoff: RepairHandoff = {
    repairId: first.id,
    ticketNumber: typeof first.ticket_number === "string" ? first.ticket_number : null,
    intent,
  };
  writeStored("session", REPAIR_HANDOFF_KEY, JSON.stringify(handoff));
  steps.leavePage();
  writeStored("session", PENDING_REPAIRS_KEY, JSON.stringify(repairs.map((r) => withoutDeviceSecrets(r))));
  steps.navigate(depositTillAddress(repairs, deposit));
}

/** The hand-off the till has marked paid, taken out of storage; null when there is none yet. */
export function takePaidHandoff(): RepairHandoff | null {
  const v = readStoredJson<RepairHandoff>("session", REPAIR_HANDOFF_KEY);
  if (!v || typeof v !== "object" || typeof v.repairId !== "string" || v.repairId === "" || v.paymentDone !== true) return null;
  removeStored("session", REPAIR_HANDOFF_KEY);
  return v;
}

/** A deposit split over several repairs in whole pence, the odd pennies one each to the last ones. */
export function splitDeposit(deposit: number, count: number): number[] {
  if (count <= 0) return [];
  const pence = toPence(deposit);
  const share = Math.floor(pence / count);
  const left = pence - share * count;
  return Array.from({ length: count }, (_, i) => (share + (i >= count - left ? 1 : 0)) / 100);
}
