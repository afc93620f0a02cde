// The frame's sync mark: online or offline, how many changes wait for the back-end, the last
// push error on hover or tap, and the money a manager must look at (a refund or exchange the
// back-end refused, a sale held by its receipt number, a promo code used past its limit) until one
// says it was dealt with (a held sale until the back-end takes it).
import { useState } from "react";
import { useSyncStatus, type SyncStatus } from "../data/useSyncStatus";
import { useSeedProgress, type SeedProgress } from "../data/seedProgress";
import { markConflictDealtWith, useMoneyConflicts, type MoneyConflict } from "../data/moneyConflicts";
import { useCurrentStaff } from "../auth/currentStaff";
import { formatCurrency, formatDateTime, paymentMethodLabel } from "../settings/formatting";

const DEALS_WITH_CONFLICTS = new Set(["manager", "admin", "director"]);

export function syncMarkText({ online, waiting }: Pick<SyncStatus, "online" | "waiting">, conflicts = 0): string {
  const state = online ? "Online" : "Offline";
  const parts = [state];
  if (waiting > 0) parts.push(`${waiting} ${waiting === 1 ? "change" : "changes"} waiting`);
  if (conflicts > 0) parts.push(`${conflicts} for a manager`);
  return parts.join(" · ");
}

/** What happened to the stock and the repairs a refused return would have changed. */
function heldEffectsText(c: Extract<MoneyConflict, { kind: "refund" }>): string {
  const parts: string[] = [];
  if (c.stock.length) {
    const items = c.stock.map((s) => `${Math.abs(s.qty)} × ${s.name} not ${s.qty > 0 ? "put back" : "taken off"}`).join(", ");
    parts.push(` Stock on the back-end is unchanged (${items}); this till's stock is back to the back-end's.`);
  }
  for (const r of c.repairs) {
    parts.push(` Repair ${r.ticket ?? ""}`.trimEnd() + `: amount paid stays ${formatCurrency(r.amountPaid)}.`);
  }
  return parts.join("");
}

/** What staff call each store's rows while a shop arrives on this till. */
const ARRIVING_NAMES: Record<string, string> = {
  customers: "customers",
  repairs: "repairs",
  inventory: "stock items",
  transactions: "sales",
  staff: "staff",
  posServices: "till tiles",
  shopSettings: "settings",
  stockBatches: "stock batches",
  stockAuditLog: "stock history",
  promoCodes: "promo codes",
  paymentGateways: "payment settings",
  paymentTerminals: "card terminals",
  inventoryPosServices: "tile links",
};
const arrivingName = (store: string) => ARRIVING_NAMES[store] ?? store;
const count = (n: number) => n.toLocaleString("en-GB");

/** How far the shop has come onto this till, for the mark while its first load runs. */
function arrivingText(p: SeedProgress): string {
  if (!p.store) return "Getting the shop onto this till";
  const of = p.total === null ? "" : ` of ${count(Math.max(p.total, p.done))}`;
  return `Getting the shop onto this till: ${count(p.done)}${of} ${arrivingName(p.store)}`;
}

/** What is on this till already and what is still to come. */
function arrivingTitle(p: SeedProgress): string {
  const list = (stores: readonly string[]) => stores.map(arrivingName).join(", ");
  const done = p.complete.length ? `On this till already: ${list(p.complete)}. ` : "";
  return `${done}Still coming: ${list(p.remaining)}. Sales can be made meanwhile; the till asks the back-end for stock items not here yet.`;
}

/** What staff read about one conflict: which sale, which line, what was paid out, what to do. */
function conflictText(c: MoneyConflict): string {
  if (c.kind === "promo") {
    return `Promo code ${c.code} has been used ${c.uses} times, over its limit of ${c.maxUses}: a till that was offline took it after its last use.`;
  }
  if (c.kind === "held_sale") {
    const sale = c.receipt ? `Sale ${c.receipt}` : "A sale";
    return `${sale} (${formatCurrency(c.total)}, ${formatDateTime(c.at)}) is held on this till: another sale of this shop on the back-end has its receipt number. Its stock and repair payments wait with it. Ask your administrator to look at both sales before either is changed; it is sent once the back-end takes it.`;
  }
  const exchange = c.type === "exchange";
  const kind = exchange ? "Exchange" : "Refund";
  const refund = c.refundReceipt ? `${kind} ${c.refundReceipt}` : `A ${kind.toLowerCase()}`;
  const sale = c.saleReceipt ? ` of sale ${c.saleReceipt}` : "";
  const line = c.line ? ` — ${c.line}` : "";
  const method = c.paymentMethod ? ` (${paymentMethodLabel(c.paymentMethod)})` : "";
  const by = c.staffName ? ` by ${c.staffName}` : "";
  const why = exchange ? "those goods had already been refunded or exchanged" : "another till had refunded it already";
  const money = exchange
    ? c.paidOut > 0
      ? `${formatCurrency(c.paidOut)} changed hands`
      : "No money changed hands"
    : `${formatCurrency(c.paidOut)} was paid out`;
  return `${refund}${sale} was refused by the back-end: ${why}${line}. ${money}${method}${by} on ${formatDateTime(c.at)}.${heldEffectsText(c)} It is kept on this till until a manager deals with it.`;
}

const NOT_ANSWERING = /load failed|failed to fetch|networkerror|network ?error|network_timeout|timed? ?out|fetch failed|unreachable/i;

/** A push error in the words of the counter: a network failure says what it means for the work. */
function syncErrorText(error: string): string {
  if (NOT_ANSWERING.test(error)) return "The back-end did not answer. Changes stay on this device and are sent when it answers.";
  return error;
}

function syncMarkTitle({ online, waiting, lastError }: SyncStatus): string | undefined {
  if (!online) {
    return "Offline: the back-end is not answering. Sales and changes are kept on this device and sent when it answers again.";
  }
  if (lastError) return `Last sync error: ${syncErrorText(lastError)}`;
  return waiting > 0 ? "Changes are kept on this device until the back-end has them." : undefined;
}

export function SyncMark() {
  const status = useSyncStatus();
  const arriving = useSeedProgress();
  const conflicts = useMoneyConflicts();
  const { staff } = useCurrentStaff();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const { online, waiting, lastError } = status;
  const kind = conflicts.length > 0 ? "conflict" : !online ? "offline" : waiting > 0 ? "waiting" : "online";
  const canDeal = !!staff && DEALS_WITH_CONFLICTS.has(staff.role);
  const title = conflicts.length
    ? "Money a manager must look at: tap to see it."
    : arriving && status.online
      ? arrivingTitle(arriving)
      : syncMarkTitle(status);
  const hasDetail = !!lastError || conflicts.length > 0;
  const dealtWith = async (c: MoneyConflict) => {
    setBusy(c.id);
    try {
      await markConflictDealtWith(c);
    } finally {
      setBusy(null);
    }
  };
  return (
    <span className="sync-mark-wrap">
      <button
        type="button"
        className={`sync-mark sync-mark-${kind}`}
        data-testid="sync-mark"
        title={title}
        aria-expanded={hasDetail ? open : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="sync-dot" aria-hidden="true" />
        {syncMarkText(status, conflicts.length)}
        {arriving && status.online && (
          <span className="sync-arriving" data-testid="sync-arriving" role="status">
            {" · "}
            {arrivingText(arriving)}
          </span>
        )}
      </button>
      {open && hasDetail && (
        <span className="sync-error" role="status" data-testid="sync-error">
          {conflicts.length > 0 && (
            <ul className="sync-conflicts" data-testid="sync-conflicts">
              {conflicts.map((c) => (
                <li key={`${c.kind}-${c.id}`}>
                  <span>{conflictText(c)}</span>
                  {c.kind === "held_sale" ? null : canDeal ? (
                    <button type="button" disabled={busy === c.id} onClick={() => void dealtWith(c)}>
                      Dealt with
                    </button>
                  ) : (
                    <em>A manager must mark this as dealt with.</em>
                  )}
                </li>
              ))}
            </ul>
          )}
          {lastError && conflicts.length === 0 && syncErrorText(lastError)}
        </span>
      )}
    </span>
  );
}
