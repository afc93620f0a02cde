import "fake-indexeddb/auto";
import { db, WAITING_FOR_ACCOUNT, type LocalRow, type SyncQueueEntry } from "./db";
import { pushSyncQueue } from "./syncPush";
import { ID_ALREADY_USED, TOO_LARGE_TO_SEND } from "./pushEngine";
import { keepWorkOf } from "./keptWork";
import { installFakeBackend, FakeBackend } from "./testing/fakeBackend";

type Row = Record<string, unknown>;

const SHOP = "shop-a";
const AT = "2026-12-10T10:00:00.000Z";

/** The back-end's answer to each call, in turn: a list of answers, or a whole-call failure. */
type Reply = Row[] | { status: number; body: Row } | "no answer";

let calls: { table: string; changes: Row[] }[] = [];

function answering(replies: Reply[]): void {
  const rest = [...replies];
  vi.spyOn(globalThis, "fetch").mockImplementation(async (_input, init) => {
    const body = JSON.parse(String(init?.body)) as { p_table: string; p_changes: Row[] };
    calls.push({ table: body.p_table, changes: body.p_changes });
    const reply = rest.shift() ?? body.p_changes.map((ch) => (ch.op === "delta" ? { status: "applied", value: 0 } : { status: "applied" }));
    if (reply === "no answer") throw new TypeError("Failed to fetch");
    if (!Array.isArray(reply)) return new Response(JSON.stringify(reply.body), { status: reply.status });
    return new Response(JSON.stringify(reply), { status: 200, headers: { "Content-Type": "application/json" } });
  });
}

function entry(e: Partial<SyncQueueEntry> & Pick<SyncQueueEntry, "table" | "operation" | "recordId">): SyncQueueEntry {
  return { id: `q-${e.recordId}`, payload: {}, createdAt: AT, attempts: 0, shop_id: SHOP, ...e };
}

const customer = (extra: Row = {}): LocalRow => ({
  id: "c1",
  shop_id: SHOP,
  name: "Ada",
  _syncStatus: "pending",
  _localOnly: true,
  ...extra,
});
const insertCustomer = entry({
  table: "customers",
  operation: "insert",
  recordId: "c1",
  payload: { id: "c1", shop_id: SHOP, name: "Ada" },
});
const renameCustomer = entry({
  table: "customers",
  operation: "update",
  recordId: "c1",
  payload: { name: "Ada L", shop_id: SHOP },
  base: { name: "Ada" },
});
const stockDelta = entry({
  table: "inventory",
  operation: "update",
  recordId: "i1",
  payload: { stock_delta: -2, shop_id: SHOP },
  sentAt: AT,
});
const item: LocalRow = { id: "i1", shop_id: SHOP, stock_level: 8, _syncStatus: "pending" };
const sale: LocalRow = {
  id: "t1",
  shop_id: SHOP,
  type: "sale",
  receipt_number: "R-1",
  _syncStatus: "pending",
  _localOnly: true,
  _modifiedAt: AT,
};
const insertSale = entry({
  table: "transactions",
  operation: "insert",
  recordId: "t1",
  payload: { id: "t1", shop_id: SHOP, type: "sale" },
});

interface Case {
  name: string;
  local: [store: string, row: LocalRow][];
  queue: SyncQueueEntry[];
  replies: Reply[];
  kept?: boolean;
  /** What is left of the entry (none: it is gone). */
  left?: Partial<SyncQueueEntry> | null;
  /** The local row after. */
  row?: [store: string, id: string, row: Row];
  /** How many calls the run made. */
  calls?: number;
}

const CASES: Case[] = [
  {
    name: "applied insert: the entry goes and the row turns synced",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [[{ status: "applied", row: { id: "c1", name: "Ada" } }]],
    left: null,
    row: ["customers", "c1", { _syncStatus: "synced" }],
  },
  {
    name: "duplicate insert (sent before, answer lost): settled as applied",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [[{ status: "duplicate", row: { id: "c1", name: "Ada" } }]],
    left: null,
    row: ["customers", "c1", { _syncStatus: "synced" }],
  },
  {
    name: "refused: kept with the back-end's words, tried again later",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [[{ status: "refused", code: "23514", message: "new row violates check constraint" }]],
    left: { attempts: 1, error: "new row violates check constraint" },
  },
  {
    name: "refused access of a shop kept for another account: waiting",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [[{ status: "refused", code: "42501", message: "permission denied for table customers" }]],
    kept: true,
    left: { waiting: true, error: WAITING_FOR_ACCOUNT },
  },
  {
    name: "an answer that cannot be read is never taken as applied",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [[{ status: "fine" }]],
    left: { attempts: 1, error: "The server's answer to this change could not be read" },
  },
  {
    name: "missing row of an update: kept, saying so",
    local: [["customers", customer({ _localOnly: false })]],
    queue: [renameCustomer],
    replies: [[{ status: "missing" }]],
    left: { attempts: 1, error: "Update customers/c1 matched no row" },
  },
  {
    name: "conflict: joined with the back-end's row and sent again on its values",
    local: [["customers", customer({ name: "Ada L", email: "a@x", _localOnly: false })]],
    queue: [renameCustomer],
    replies: [
      [{ status: "conflict", row: { id: "c1", shop_id: SHOP, name: "Ada K", email: "b@y", updated_at: "2026-12-10T09:00:00.000Z" } }],
      [{ status: "applied", row: { id: "c1", shop_id: SHOP, name: "Ada L", email: "b@y", updated_at: "2026-12-10T10:00:01.000Z" } }],
    ],
    calls: 2,
    left: null,
    row: ["customers", "c1", { name: "Ada L", email: "b@y", _syncStatus: "synced" }],
  },
  {
    name: "update without base, the back-end's row newer: its row is kept here",
    local: [["customers", customer({ name: "Ada L", _localOnly: false })]],
    queue: [{ ...renameCustomer, base: undefined }],
    replies: [[{ status: "conflict", row: { id: "c1", shop_id: SHOP, name: "Ada B", updated_at: "2026-12-10T11:00:00.000Z" } }]],
    left: null,
    row: ["customers", "c1", { name: "Ada B", _syncStatus: "synced" }],
  },
  {
    name: "applied delta: the shelf shows the back-end's level",
    local: [["inventory", item]],
    queue: [stockDelta],
    replies: [[{ status: "applied", value: 5 }]],
    left: null,
    row: ["inventory", "i1", { stock_level: 5, _syncStatus: "synced" }],
  },
  {
    name: "delta whose id the back-end holds for another change: kept for good",
    local: [["inventory", item]],
    queue: [stockDelta],
    replies: [[{ status: "refused", code: "23505", message: "duplicate key value violates unique constraint" }]],
    left: { final: true, error: ID_ALREADY_USED },
  },
  {
    name: "held delta: kept and tried again, not for good",
    local: [["inventory", item]],
    queue: [stockDelta],
    replies: [[{ status: "held", hint: "record_not_stored", message: "The sale of this change is not stored" }]],
    left: { attempts: 1, error: "The sale of this change is not stored", sentAt: AT },
  },
  {
    name: "sale whose receipt number another sale holds: it stays, saying why",
    local: [["transactions", sale]],
    queue: [insertSale],
    replies: [[{ status: "refused", code: "23505", message: "duplicate key", constraint: "transactions_shop_receipt_number_key" }]],
    // A matcher stands in for the stored text, whose type is a plain string.
    left: { attempts: 1, error: expect.stringContaining("Receipt R-1 is already used by another sale") as unknown as string },
  },
  {
    name: "sale whose repair is not on the back-end: stored without the link, which follows",
    local: [["transactions", { ...sale, repair_id: "r1" }]],
    queue: [insertSale],
    replies: [
      [{ status: "refused", code: "23503", message: "violates foreign key constraint" }],
      [{ status: "applied", row: { id: "t1" } }],
    ],
    calls: 2,
    left: { operation: "update", payload: { repair_id: "r1", shop_id: SHOP } },
    row: ["transactions", "t1", { repair_id: "r1", _syncStatus: "pending", _localOnly: false }],
  },
  {
    name: "a single change over the server's size limit: kept for good",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: [{ status: 413, body: { message: "Payload Too Large" } }],
    left: { final: true, error: TOO_LARGE_TO_SEND },
  },
  {
    name: "no answer: kept, nothing settled",
    local: [["customers", customer()]],
    queue: [insertCustomer],
    replies: ["no answer"],
    left: { attempts: 1 },
    row: ["customers", "c1", { _syncStatus: "pending" }],
  },
];

describe("push engine answers", () => {
  let restore = () => {};
  beforeEach(async () => {
    calls = [];
    restore = installFakeBackend(new FakeBackend());
    await Promise.all(db.tables.map((t) => t.clear()));
    localStorage.clear();
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    restore();
  });

  it.each(CASES.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    for (const [store, row] of c.local) await db.table(store).put(row);
    await db.syncQueue.bulkAdd(c.queue);
    if (c.kept) await keepWorkOf([SHOP], "kept");
    answering(c.replies);
    await pushSyncQueue(SHOP);
    expect(calls).toHaveLength(c.calls ?? 1);
    const queue = await db.syncQueue.toArray();
    if (c.left === null) expect(queue).toEqual([]);
    else expect(queue).toEqual([expect.objectContaining(c.left)]);
    if (c.row) expect(await db.table(c.row[0]).get(c.row[1])).toMatchObject(c.row[2]);
  });

  it("sends a batch over the server's size limit in halves: only the change too large alone is kept for good", async () => {
    const ids = ["c1", "c2", "c3", "c4"];
    for (const id of ids) await db.customers.put(customer({ id }));
    await db.syncQueue.bulkAdd(
      ids.map((id, i) =>
        entry({
          table: "customers",
          operation: "insert",
          recordId: id,
          payload: { id, shop_id: SHOP, name: id === "c3" ? "x".repeat(50) : "Ada" },
          createdAt: `2026-12-10T10:00:0${i}.000Z`,
        }),
      ),
    );
    vi.spyOn(globalThis, "fetch").mockImplementation(async (_input, init) => {
      const body = String(init?.body);
      if (body.includes("x".repeat(50))) return new Response(JSON.stringify({ message: "Payload Too Large" }), { status: 413 });
      const changes = (JSON.parse(body) as { p_changes: Row[] }).p_changes;
      return new Response(JSON.stringify(changes.map(() => ({ status: "applied" }))), { status: 200 });
    });
    await pushSyncQueue(SHOP);
    expect(await db.syncQueue.toArray()).toEqual([expect.objectContaining({ recordId: "c3", final: true, error: TOO_LARGE_TO_SEND })]);
  });

  it("sends a conflict's second round with the back-end's values as its base", async () => {
    await db.customers.put(customer({ name: "Ada L", _localOnly: false }));
    await db.syncQueue.add(renameCustomer);
    answering(CASES.find((c) => c.name.startsWith("conflict"))!.replies);
    await pushSyncQueue(SHOP);
    expect(calls.map((c) => c.changes[0])).toEqual([
      { op: "update", id: "c1", shop_id: SHOP, set: { name: "Ada L" }, base: { name: "Ada" } },
      { op: "update", id: "c1", shop_id: SHOP, set: { name: "Ada L" }, base: { name: "Ada K" } },
    ]);
  });

  it("takes one table's entries past another's, never past a delete nor ahead of the sale they belong to", async () => {
    const at = (n: number) => `2026-12-10T10:00:0${n}.000Z`;
    await db.syncQueue.bulkAdd([
      entry({ id: "q0", table: "inventory", operation: "update", recordId: "i0", payload: { stock_delta: -1 }, createdAt: at(0) }),
      entry({ id: "q1", table: "transactions", operation: "insert", recordId: "t1", payload: { id: "t1" }, createdAt: at(1) }),
      entry({
        id: "q2",
        table: "inventory",
        operation: "update",
        recordId: "i1",
        payload: { stock_delta: -1 },
        effectOf: "t1",
        createdAt: at(2),
      }),
      entry({ id: "q3", table: "customers", operation: "insert", recordId: "c1", payload: { id: "c1" }, createdAt: at(3) }),
      entry({ id: "q4", table: "customers", operation: "delete", recordId: "c9", createdAt: at(4) }),
      entry({ id: "q5", table: "inventory", operation: "update", recordId: "i2", payload: { stock_delta: -1 }, createdAt: at(5) }),
    ]);
    await db.transactions.put(sale);
    answering([]);
    await pushSyncQueue(SHOP);
    expect(calls.map((c) => [c.table, c.changes.map((ch) => ch.id ?? (ch.row as Row).id)])).toEqual([
      ["inventory", ["i0"]],
      ["transactions", ["t1"]],
      ["inventory", ["i1"]],
      ["customers", ["c1", "c9"]],
      ["inventory", ["i2"]],
    ]);
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("sends a sale written again while the batch before it is on its way, its newest state last", async () => {
    await db.customers.put(customer());
    await db.transactions.put(sale);
    await db.syncQueue.bulkAdd([insertCustomer, { ...insertSale, createdAt: "2026-12-10T10:00:01.000Z" }]);
    answering([]);
    const fetch = vi.mocked(globalThis.fetch);
    const answer = fetch.getMockImplementation()!;
    fetch.mockImplementation(async (input, init) => {
      // The till changes the sale while the customers' batch is still unanswered.
      if (calls.length === 0) await db.transactions.put({ ...sale, total_amount: 7, _modifiedAt: "2026-12-10T10:05:00.000Z" });
      return answer(input, init);
    });
    // Read before or after the change, the sale's newest state is what the back-end ends with.
    await pushSyncQueue(SHOP);
    await pushSyncQueue(SHOP);
    const sent = calls.filter((c) => c.table === "transactions").map((c) => (c.changes[0].row as Row).total_amount);
    expect(sent.at(-1)).toBe(7);
    expect(await db.syncQueue.count()).toBe(0);
    expect((await db.transactions.get("t1"))?._syncStatus).toBe("synced");
  });
});
