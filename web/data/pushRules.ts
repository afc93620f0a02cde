// How the push treats each store's queued writes, declared once: what a change
// sends, which stores send the local row as it stands, which refusals mean
// what, and which back-end tables a store's rows point at (so the push never
// sends a row ahead of the row it refers to).
import { BACKEND_COLUMNS } from "./backendTypes";
import { stripBookkeeping } from "./db";

type Row = Record<string, unknown>;

export interface PushRule {
  /** An insert (and a whole-row update) sends the local row as it stands when the push reads it, not the queued payload. */
  sendsLocalRow?: boolean;
  /** The back-end's row after a write is what this device keeps (it may have stamped or joined columns). */
  keepsAnsweredRow?: boolean;
  /** Kept and retried however often the back-end refuses it (records people made; never silently given up). */
  neverGivenUp?: boolean;
  /** The row an insert sends, from the local row or queued payload. */
  insertRow?: (row: Row) => Row;
  /** The columns an update sends, from the queued payload. */
  updateColumns?: (payload: Row) => Row;
  /** A unique clash on another key than the id: the row keeps its number, stays here and says why. */
  numberClash?: { column: string; message: (value: unknown) => string };
  /** A reference the back-end may not hold yet: the row goes without it, and the reference follows as an update. */
  deferredLink?: string;
  /** Rows of the store are upserted on this unique key (and deleted by it). */
  upsertOn?: readonly string[];
  /** Local stores whose rows this store's rows refer to. */
  refersTo?: readonly string[];
  /** Deleted on this device on purpose: a queued write of it becomes a delete on the back-end. */
  deletedHere?: "repairTombstone" | "saleTombstone";
}

// A repair sends every column the back-end's repairs table has, and nothing this device keeps for itself.
const REPAIR_COLUMNS = new Set<string>(BACKEND_COLUMNS.repairs);

/** The repair row reduced to the columns the back-end takes. */
export function toRepairCloudPayload(row: Row): Row {
  const out: Row = {};
  for (const [k, v] of Object.entries(row)) if (REPAIR_COLUMNS.has(k) && v !== undefined) out[k] = v;
  if (out.customer_first_name === undefined || out.customer_first_name === null) out.customer_first_name = "";
  if (out.customer_last_name === undefined || out.customer_last_name === null) out.customer_last_name = "";
  return out;
}

/** The back-end columns a change of a repair sets: names it does not give stay as they are. */
export function changedRepairColumns(changes: Row): Row {
  const out = toRepairCloudPayload(changes);
  for (const name of ["customer_first_name", "customer_last_name"]) if (!(name in changes)) delete out[name];
  return out;
}

/** Why a sale whose receipt number another sale of the shop holds on the back-end is not sent. */
function receiptNumberTaken(receipt: unknown): string {
  return `Receipt ${String(receipt)} is already used by another sale of this shop on the back-end, so this sale stays on this till. Ask your administrator to look at both sales before either is changed.`;
}

const RULES: Record<string, PushRule> = {
  repairs: {
    sendsLocalRow: true,
    keepsAnsweredRow: true,
    neverGivenUp: true,
    insertRow: toRepairCloudPayload,
    updateColumns: changedRepairColumns,
    deletedHere: "repairTombstone",
  },
  transactions: {
    sendsLocalRow: true,
    neverGivenUp: true,
    insertRow: stripBookkeeping,
    numberClash: { column: "receipt_number", message: receiptNumberTaken },
    deferredLink: "repair_id",
    refersTo: ["repairs"],
    deletedHere: "saleTombstone",
  },
  customers: { neverGivenUp: true },
  inventoryPosServices: { upsertOn: ["inventory_id", "pos_service_id"], refersTo: ["inventory", "posServices"] },
  stockBatches: { refersTo: ["inventory"] },
  paymentTerminals: { refersTo: ["paymentGateways"] },
};

const NO_RULE: PushRule = {};

export function pushRule(store: string): PushRule {
  return RULES[store] ?? NO_RULE;
}
