// Sales that must not come back: deleted on this device, or known deleted on the back-end.
import { db, localStoreName, nowIso, rowsWhereAnyOf, type LocalRow } from "./db";
import { noteQueueChanged } from "./syncState";

export async function addSaleTombstones(sales: { id: string; shop_id: string }[]): Promise<void> {
  if (!sales.length) return;
  const at = nowIso();
  await db.saleTombstones.bulkPut(sales.map((s) => ({ id: s.id, shop_id: s.shop_id, deleted_at: at })));
}

/** The ids among `ids` that name a deleted sale. */
export async function tombstonedSaleIds(ids: string[]): Promise<Set<string>> {
  if (!ids.length) return new Set();
  const found = await db.saleTombstones.bulkGet(ids);
  return new Set(found.filter((t): t is NonNullable<typeof t> => !!t).map((t) => t.id));
}

/** Forgets sales that are deleted: tombstones, local rows and their queue entries. Returns the rows removed. */
export async function dropDeletedSales(sales: { id: string; shop_id: string }[]): Promise<number> {
  if (!sales.length) return 0;
  const ids = sales.map((s) => s.id);
  return db
    .transaction("rw", db.transactions, db.syncQueue, db.saleTombstones, async () => {
      await addSaleTombstones(sales);
      const present = (await db.transactions.bulkGet(ids)).filter((r): r is LocalRow => !!r).map((r) => r.id);
      if (present.length) await db.transactions.bulkDelete(present);
      const entries = (await rowsWhereAnyOf(db.syncQueue, "recordId", ids)).filter((e) => localStoreName(e.table) === "transactions");
      if (entries.length) await db.syncQueue.bulkDelete(entries.map((e) => e.id));
      return present.length;
    })
    .finally(noteQueueChanged);
}
