// The push engine's behaviour as one table: queue contents, back-end state and
// an injected fault going in; the queue, the local rows and the back-end rows
// coming out. Run against the in-memory fake and against the local back-end.
import type { SyncQueueEntry } from "../db";

type Row = Record<string, unknown>;

export interface CaseIds {
  shop: string;
  otherShop: string;
  /** A stable id per name within one case. */
  id(name: string): string;
  /** ISO time `ms` from now. */
  at(ms: number): string;
}

export interface PushCase {
  name: string;
  /** Rows on the back-end before the push, per back-end table. */
  backend?: (c: CaseIds) => Record<string, Row[]>;
  /** Rows in the local stores before the push. */
  local?: (c: CaseIds) => Record<string, Row[]>;
  /** Queue entries (table, operation, recordId, payload). */
  queue: (c: CaseIds) => Pick<SyncQueueEntry, "table" | "operation" | "recordId" | "payload">[];
  /** A column the payload carries that the back-end lacks. */
  unknownColumn?: string;
  expect: {
    /** Entries left in the queue, with a fragment of their error. */
    queue: (c: CaseIds) => { recordId: string; error?: string }[];
    /** Back-end rows that must exist with these values (null: must not exist). */
    backend?: (c: CaseIds) => { table: string; id: string; row: Row | null }[];
    /** Local rows with these values. */
    local?: (c: CaseIds) => { store: string; id: string; row: Row }[];
  };
}

export const PUSH_CASES: PushCase[] = [
  {
    name: "insert reaches the back-end and the local row turns synced",
    local: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Ada", _syncStatus: "pending", _localOnly: true }] }),
    queue: (c) => [
      { table: "customers", operation: "insert", recordId: c.id("c"), payload: { id: c.id("c"), shop_id: c.shop, name: "Ada" } },
    ],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: { name: "Ada", shop_id: c.shop } }],
      local: (c) => [{ store: "customers", id: c.id("c"), row: { _syncStatus: "synced" } }],
    },
  },
  {
    name: "an insert whose id exists becomes an update of that row",
    backend: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Old" }] }),
    queue: (c) => [
      { table: "customers", operation: "insert", recordId: c.id("c"), payload: { id: c.id("c"), shop_id: c.shop, name: "New" } },
    ],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: { name: "New" } }],
    },
  },
  {
    name: "a clash on another unique key fails the entry instead of overwriting",
    backend: (c) => ({ shop_settings: [{ id: c.id("s0"), shop_id: c.shop, shop_name: "Kept" }] }),
    queue: (c) => [
      {
        table: "shopSettings",
        operation: "insert",
        recordId: c.id("s1"),
        payload: { id: c.id("s1"), shop_id: c.shop, shop_name: "Clash" },
      },
    ],
    expect: {
      queue: (c) => [{ recordId: c.id("s1"), error: "duplicate key" }],
      backend: (c) => [
        { table: "shop_settings", id: c.id("s1"), row: null },
        { table: "shop_settings", id: c.id("s0"), row: { shop_name: "Kept" } },
      ],
    },
  },
  {
    name: "a column the back-end lacks is stripped and the insert retried",
    unknownColumn: "nickname_not_on_server",
    queue: (c) => [
      {
        table: "customers",
        operation: "insert",
        recordId: c.id("c"),
        payload: { id: c.id("c"), shop_id: c.shop, name: "Bo", nickname_not_on_server: "B" },
      },
    ],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: { name: "Bo" } }],
    },
  },
  {
    name: "an update that matches no row stays queued with its error",
    local: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Ghost", _syncStatus: "pending" }] }),
    queue: (c) => [
      { table: "customers", operation: "update", recordId: c.id("c"), payload: { name: "Ghost", shop_id: c.shop, updated_at: c.at(0) } },
    ],
    expect: {
      queue: (c) => [{ recordId: c.id("c"), error: `Update customers/${c.id("c")} matched no row` }],
      local: (c) => [{ store: "customers", id: c.id("c"), row: { _syncStatus: "pending" } }],
    },
  },
  {
    name: "an update older than the back-end's change is skipped and the back-end row kept locally",
    backend: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Server", updated_at: c.at(0) }] }),
    local: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Local", _syncStatus: "pending" }] }),
    queue: (c) => [
      {
        table: "customers",
        operation: "update",
        recordId: c.id("c"),
        payload: { name: "Local", shop_id: c.shop, updated_at: c.at(-10_000) },
      },
    ],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: { name: "Server" } }],
      local: (c) => [{ store: "customers", id: c.id("c"), row: { name: "Server", _syncStatus: "synced" } }],
    },
  },
  {
    name: "a stock change goes through the procedure and the local level follows",
    backend: (c) => ({ inventory: [{ id: c.id("i"), shop_id: c.shop, item_name: "Cable", stock_level: 10 }] }),
    local: (c) => ({ inventory: [{ id: c.id("i"), shop_id: c.shop, item_name: "Cable", stock_level: 7, _syncStatus: "pending" }] }),
    queue: (c) => [{ table: "inventory", operation: "update", recordId: c.id("i"), payload: { stock_delta: -3, shop_id: c.shop } }],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "inventory", id: c.id("i"), row: { stock_level: 7 } }],
      local: (c) => [{ store: "inventory", id: c.id("i"), row: { stock_level: 7, _syncStatus: "synced" } }],
    },
  },
  {
    name: "a batch quantity change goes through the procedure",
    backend: (c) => ({
      inventory: [{ id: c.id("i"), shop_id: c.shop, item_name: "Screen", stock_level: 5 }],
      stock_batches: [
        {
          id: c.id("b"),
          shop_id: c.shop,
          inventory_id: c.id("i"),
          qty_received: 5,
          qty_remaining: 5,
          cost_price: 1,
          received_at: c.at(-86_400_000),
        },
      ],
    }),
    queue: (c) => [{ table: "stockBatches", operation: "update", recordId: c.id("b"), payload: { qty_delta: -2, shop_id: c.shop } }],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "stock_batches", id: c.id("b"), row: { qty_remaining: 3 } }],
    },
  },
  {
    name: "promo uses queued by two sales add to the count another till raised meanwhile",
    backend: (c) => ({ promo_codes: [{ id: c.id("p"), shop_id: c.shop, code: "SAVE10", type: "percent", value: 10, uses_count: 3 }] }),
    local: (c) => ({
      promoCodes: [{ id: c.id("p"), shop_id: c.shop, code: "SAVE10", type: "percent", value: 10, uses_count: 2, _syncStatus: "pending" }],
    }),
    queue: (c) => [{ table: "promoCodes", operation: "update", recordId: c.id("p"), payload: { uses_delta: 2, shop_id: c.shop } }],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "promo_codes", id: c.id("p"), row: { uses_count: 5 } }],
      local: (c) => [{ store: "promoCodes", id: c.id("p"), row: { uses_count: 5, _syncStatus: "synced" } }],
    },
  },
  {
    name: "a delete removes the back-end row",
    backend: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.shop, name: "Gone" }] }),
    queue: (c) => [{ table: "customers", operation: "delete", recordId: c.id("c"), payload: { id: c.id("c"), shop_id: c.shop } }],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: null }],
    },
  },
  {
    name: "an entry of another shop is pushed to that shop",
    backend: (c) => ({ customers: [{ id: c.id("c"), shop_id: c.otherShop, name: "Before" }] }),
    queue: (c) => [
      {
        table: "customers",
        operation: "update",
        recordId: c.id("c"),
        payload: { name: "After", shop_id: c.otherShop, updated_at: c.at(0) },
      },
    ],
    expect: {
      queue: () => [],
      backend: (c) => [{ table: "customers", id: c.id("c"), row: { name: "After", shop_id: c.otherShop } }],
    },
  },
];
