// What another page hands to the till: repairs to take money for, a sale to show, a receipt to
// exchange. The handing page builds the till's address from the value with tillAddress, and the till
// reads the same value back with readTillHandoff; the address's keys are known here alone, so the
// hand-off survives a reload and the back button as an ordinary address.

/** What the till takes for the repairs handed over. */
export type RepairTake =
  | { kind: "deposit"; amount: number }
  | { kind: "balance" }
  /** The repair is linked and staff pick what to charge (an inspection, say). */
  | { kind: "charge" }
  /** The till asks what to take. */
  | { kind: "ask" };

export type TillHandoff =
  | { to: "repairs"; repairIds: readonly string[]; tickets: readonly string[]; take: RepairTake }
  /** A sale opened in the transaction dialog; the id once staff chose among several with its number. */
  | { to: "sale"; receipt: string; saleId?: string | null }
  | { to: "exchange"; receipt: string | null };

type Kind = TillHandoff["to"];

const KEYS: Record<Kind, readonly string[]> = {
  repairs: ["repair_ids", "repair_ticket", "repair_tickets", "deposit_amount", "repair_payment"],
  sale: ["view_receipt", "view_sale"],
  exchange: ["mode", "receipt"],
};

/** The till's address carrying a hand-off. */
export function tillAddress(handoff: TillHandoff): string {
  const q = new URLSearchParams();
  if (handoff.to === "repairs") {
    if (handoff.repairIds.length) q.set("repair_ids", handoff.repairIds.join(","));
    if (handoff.tickets.length === 1) q.set("repair_ticket", handoff.tickets[0]);
    else q.set("repair_tickets", handoff.tickets.join(","));
    const take = handoff.take;
    if (take.kind === "deposit") q.set("deposit_amount", take.amount.toFixed(2));
    else if (take.kind !== "ask") q.set("repair_payment", take.kind);
  } else if (handoff.to === "sale") {
    q.set("view_receipt", handoff.receipt);
    if (handoff.saleId) q.set("view_sale", handoff.saleId);
  } else {
    q.set("mode", "exchange");
    if (handoff.receipt) q.set("receipt", handoff.receipt);
  }
  return `/pos?${q.toString()}`;
}

function list(v: string | null): string[] {
  return (v ?? "")
    .split(",")
    .map((s) => s.trim())
    .filter(Boolean);
}

/** The hand-off of one kind an address carries, or null when it carries none. */
export function readTillHandoff<K extends Kind>(search: string | URLSearchParams, kind: K): Extract<TillHandoff, { to: K }> | null {
  const q = typeof search === "string" ? new URLSearchParams(search) : search;
  let found: TillHandoff | null = null;
  if (kind === "repairs") {
    const several = list(q.get("repair_tickets"));
    const tickets = several.length ? several : list(q.get("repair_ticket"));
    if (tickets.length) {
      const deposit = Number(q.get("deposit_amount"));
      const payment = q.get("repair_payment");
      const take: RepairTake =
        deposit > 0
          ? { kind: "deposit", amount: deposit }
          : payment === "balance" || payment === "charge"
            ? { kind: payment }
            : { kind: "ask" };
      found = { to: "repairs", repairIds: list(q.get("repair_ids")), tickets, take };
    }
  } else if (kind === "sale") {
    const receipt = q.get("view_receipt");
    if (receipt) found = { to: "sale", receipt, saleId: q.get("view_sale") };
  } else if (q.get("mode") === "exchange") {
    found = { to: "exchange", receipt: q.get("receipt") };
  }
  return found as Extract<TillHandoff, { to: K }> | null;
}

/** The address's query without the keys of a hand-off of this kind, once the till has taken it. */
export function withoutTillHandoff(search: string | URLSearchParams, kind: Kind): URLSearchParams {
  const rest = new URLSearchParams(search);
  for (const key of KEYS[kind]) rest.delete(key);
  return rest;
}

/** The hand-off of repairs to the till, by id and ticket (the till finds a repair by either). */
export function repairHandoff(repairs: readonly { id: string; ticket_number?: string | null }[], take: RepairTake): TillHandoff {
  return { to: "repairs", repairIds: repairs.map((r) => r.id), tickets: repairs.map((r) => String(r.ticket_number ?? "")), take };
}
