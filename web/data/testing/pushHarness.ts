// Runs one push case against a back-end (the fake, or the local server).
import { db, generateUuid, type LocalRow, type SyncQueueEntry } from "../db";
import { pushSyncQueue } from "../syncPush";
import type { CaseIds, PushCase } from "./pushCases";

type Row = Record<string, unknown>;

export interface PushBackend {
  shop: string;
  otherShop: string;
  seed(table: string, rows: Row[]): Promise<void>;
  row(table: string, id: string): Promise<Row | null>;
  /** Makes `column` unknown to the table (a real server simply lacks it). */
  lackColumn?(table: string, column: string): void;
}

function caseIds(shop: string, otherShop: string): CaseIds {
  const ids = new Map<string, string>();
  const base = Date.now();
  return {
    shop,
    otherShop,
    id: (name) => {
      if (!ids.has(name)) ids.set(name, generateUuid());
      return ids.get(name)!;
    },
    at: (ms) => new Date(base + ms).toISOString(),
  };
}

export async function runPushCase(testCase: PushCase, backend: PushBackend): Promise<void> {
  const c = caseIds(backend.shop, backend.otherShop);
  await Promise.all(db.tables.map((t) => t.clear()));
  for (const [table, rows] of Object.entries(testCase.backend?.(c) ?? {})) await backend.seed(table, rows);
  for (const [store, rows] of Object.entries(testCase.local?.(c) ?? {})) await db.table(store).bulkPut(rows as LocalRow[]);
  if (testCase.unknownColumn) backend.lackColumn?.("customers", testCase.unknownColumn);
  let n = 0;
  const entries: SyncQueueEntry[] = testCase.queue(c).map((e) => ({
    ...e,
    id: generateUuid(),
    createdAt: new Date(Date.now() + n++).toISOString(),
    attempts: 0,
    shop_id: typeof e.payload.shop_id === "string" ? e.payload.shop_id : undefined,
  }));
  await db.syncQueue.bulkAdd(entries);

  await pushSyncQueue(backend.shop);

  const queue = await db.syncQueue.toArray();
  const want = testCase.expect.queue(c);
  expect(queue.map((e) => e.recordId).sort()).toEqual(want.map((w) => w.recordId).sort());
  for (const w of want) {
    const got = queue.find((e) => e.recordId === w.recordId)!;
    expect(got.attempts).toBe(1);
    if (w.error) expect(got.error ?? "").toContain(w.error);
  }
  for (const w of testCase.expect.backend?.(c) ?? []) {
    const row = await backend.row(w.table, w.id);
    if (w.row === null) expect(row, `${w.table}/${w.id} should be gone`).toBeNull();
    else expect(row, `${w.table}/${w.id}`).toMatchObject(w.row);
  }
  for (const w of testCase.expect.local?.(c) ?? []) {
    expect(await db.table(w.store).get(w.id), `local ${w.store}/${w.id}`).toMatchObject(w.row);
  }
}
