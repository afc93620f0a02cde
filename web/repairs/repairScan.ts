// What a code scanned on the repairs page leads to: the repair whose ticket it
// is, the repair paid on the receipt it is, a choice of several tickets, or
// nothing. The repair found is always opened by its id; the ticket number only
// finds it.
import { classifyScanCode, filterRepairsByTicketCode, looksLikeNonCode } from "../shared/scanCodes";
import { primaryRepairIdOfTransaction, type RepairTransaction } from "../sale/repairLines";
import { shortTicket, type Repair } from "./repairRecord";

/** The same code scanned again within this time is the same scan. */
export const REPAIR_SCAN_REPEAT_MS = 2500;

export interface RepairScanLookups {
  /** The repairs on screen. */
  listed: readonly Repair[];
  /** Repairs of this device whose ticket matches the code. */
  localByTicket: (code: string) => Promise<Repair[]>;
  /** The ticket lookup (this device, then the back-end). */
  lookupTicket: (code: string) => Promise<Repair | null>;
  /** The sale with this receipt number, when exactly one has it. */
  saleByReceipt: (code: string) => Promise<(RepairTransaction & { receipt_number?: string | null }) | null>;
  /** A repair by id from this device or the back-end. */
  repairById: (id: string) => Promise<Repair | null>;
}

export type RepairScanOutcome =
  /** Open the repair; the search box shows `search`. */
  | { kind: "open"; repair: Repair; message: string; search: string | null }
  /** Several tickets match: the search box takes the code. */
  | { kind: "several"; message: string; search: string }
  /** The code names nothing: `search` replaces the search box (null leaves it, "" clears it). */
  | { kind: "none"; message: string | null; search: string | null };

const full = (r: Repair) => `${String(r.customer_first_name ?? "")} ${String(r.customer_last_name ?? "")}`.trim();

/** How a scanned code is read, step by step, as the repairs page reads it. */
export async function resolveRepairScan(raw: string, searchBox: string, lookups: RepairScanLookups): Promise<RepairScanOutcome> {
  const code = raw.trim();
  if (!code || looksLikeNonCode(code)) return { kind: "none", message: null, search: looksLikeNonCode(searchBox) ? "" : null };
  const kind = classifyScanCode(code);

  if (kind !== "receipt") {
    const safely = async <T>(find: () => Promise<T>, none: T): Promise<T> => {
      try {
        return await find();
      } catch {
        return none;
      }
    };
    let found: Repair[] = filterRepairsByTicketCode(lookups.listed, code);
    if (!found.length) found = await safely(() => lookups.localByTicket(code), []);
    if (!found.length) {
      const one = await safely(() => lookups.lookupTicket(code), null);
      if (one) found = [one];
    }
    if (found.length === 1) {
      const [repair] = found;
      const ticket = String(repair.ticket_number ?? "");
      return { kind: "open", repair, message: `Scanned: ${shortTicket(ticket)} — ${full(repair)}`.trimEnd(), search: ticket };
    }
    if (found.length > 1) return { kind: "several", message: `Found ${found.length} tickets matching ${code}`, search: code };
  }

  // A code read as a ticket that no repair has names nothing more.
  if (kind === "ticket") return { kind: "none", message: `No repair found for ticket: ${code}`, search: code };
  let sale: Awaited<ReturnType<RepairScanLookups["saleByReceipt"]>> = null;
  try {
    sale = await lookups.saleByReceipt(code);
  } catch {
    sale = null;
  }
  if (sale) {
    const receipt = String(sale.receipt_number ?? code);
    const repairId = primaryRepairIdOfTransaction(sale);
    const heldReceipt = classifyScanCode(searchBox) === "receipt";
    if (!repairId) return { kind: "none", message: null, search: heldReceipt ? "" : null };
    let repair: Repair | null = lookups.listed.find((r) => r.id === repairId) ?? null;
    if (!repair) {
      try {
        repair = await lookups.repairById(repairId);
      } catch {
        repair = null;
      }
    }
    if (!repair) return { kind: "none", message: `Receipt ${receipt} is linked to a repair that could not be loaded.`, search: null };
    const ticket = String(repair.ticket_number ?? "");
    return { kind: "open", repair, message: `Receipt ${receipt} → ${ticket}`, search: null };
  }
  if (kind === "receipt") return { kind: "none", message: null, search: classifyScanCode(searchBox) === "receipt" ? "" : null };
  return { kind: "none", message: `No repair found for ticket: ${code}`, search: code };
}
