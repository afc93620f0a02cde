// What the catalogue reads besides the catalogue itself: the shop's sales, for
// ordering tiles by how often they sell.
import { repositories } from "../../data/storage";

export interface SoldLines {
  type?: unknown;
  items?: unknown;
}

/** The type and lines of every sale of the shop on this device. */
export async function loadSoldLines(shopId: string): Promise<SoldLines[]> {
  const rows = await repositories.transactions.shopRows(shopId);
  return rows.map((r) => ({ type: r.type, items: r.items }));
}
