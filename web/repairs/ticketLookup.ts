// Finding a repair by the ticket number on its label, typed or scanned: this
// device's repairs first, then, online, the back-end's newest.
import { isOnline, isRepairTombstoned, repositories, withNetworkTimeout } from "../data/storage";
import { ticketCodeMatches } from "../shared/scanCodes";

export interface TicketRepair {
  id: string;
  ticket_number?: string | null;
  [column: string]: unknown;
}

export async function lookupRepairByTicket(shopId: string | null | undefined, code: string): Promise<TicketRepair | null> {
  const wanted = code.trim();
  if (!wanted || !shopId) return null;
  try {
    const local = (await repositories.repairs.shopRows(shopId)) as TicketRepair[];
    const hit = local.find((r) => ticketCodeMatches(r.ticket_number, wanted));
    if (hit) return hit;
  } catch (err) {
    console.warn("[Repairs] Local ticket lookup failed:", err);
  }
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairs.remote().select("*").eq("shop_id", shopId).order("created_at", { ascending: false }).limit(60),
      3000,
    );
    if (error || !Array.isArray(data)) return null;
    const hit = (data as TicketRepair[]).find((r) => ticketCodeMatches(r.ticket_number, wanted));
    // A repair deleted on this device is not brought back by a scan.
    if (!hit || isRepairTombstoned(hit.id)) return null;
    // Kept on this device as the pull keeps it; a copy already here (perhaps with changes not sent yet) stays.
    if (!(await repositories.repairs.get(hit.id))) await repositories.repairs.storeSynced([hit]);
    return hit;
  } catch {
    return null;
  }
}
