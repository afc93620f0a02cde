// Test-only entry: exposes the real data layer (real IndexedDB, real back-end
// client) to the browser tests, plus the few till steps that record a sale.
import * as database from "../../../web/data/db";
import { supabase } from "../../../web/data/supabase";
import { queueSyncOperation } from "../../../web/data/syncQueue";
import { pushSyncQueue, pushSyncWithRetryNow } from "../../../web/data/syncPush";
import { pullTablesFromServer, seedShopData, syncRepairsFromServer } from "../../../web/data/syncPull";
import { createRepairLocal, updateRepairLocal } from "../../../web/data/repairWrites";
import { beginPosSale, endPosSale, scheduleTransactionPush } from "../../../web/data/saleWrites";
import { startShopSync } from "../../../web/data/shopSync";

const { db, generateUuid, makeReceiptNumber, nowIso } = database;

interface SaleLine {
  inventoryId: string;
  qty: number;
  price: number;
}

/** What the till does when a sale completes: local row, queued insert, stock deducted. */
async function recordSale(shopId: string, lines: SaleLine[]): Promise<string> {
  beginPosSale();
  try {
    const id = generateUuid();
    const now = nowIso();
    const items = lines.map((l) => ({ id: l.inventoryId, source: "inventory", qty: l.qty, price: l.price, line_total: l.qty * l.price }));
    const total = lines.reduce((s, l) => s + l.qty * l.price, 0);
    const row = {
      id,
      shop_id: shopId,
      created_at: now,
      type: "sale",
      receipt_number: makeReceiptNumber(id),
      items,
      subtotal: total,
      total_amount: total,
      payment_method: "cash",
      _syncStatus: "pending" as const,
      _localOnly: true,
      _modifiedAt: now,
    };
    await db.transactions.put(row);
    await queueSyncOperation("transactions", "insert", id, database.stripBookkeeping(row));
    for (const l of lines) {
      const item = await db.inventory.get(l.inventoryId);
      if (item) await db.inventory.put({ ...item, stock_level: Number(item.stock_level ?? 0) - l.qty, _syncStatus: "pending", _modifiedAt: now });
      await queueSyncOperation("inventory", "update", l.inventoryId, { stock_delta: -l.qty, shop_id: shopId });
    }
    return id;
  } finally {
    endPosSale();
    scheduleTransactionPush(shopId);
  }
}

/** A stock count: the counted level replaces whatever relative changes are queued. */
async function countStock(shopId: string, inventoryId: string, level: number): Promise<void> {
  const item = await db.inventory.get(inventoryId);
  if (item) await db.inventory.put({ ...item, stock_level: level, _syncStatus: "pending", _modifiedAt: nowIso() });
  await queueSyncOperation("inventory", "update", inventoryId, { stock_level: level, shop_id: shopId });
}

async function pendingCount(): Promise<number> {
  let n = await db.syncQueue.count();
  for (const store of ["transactions", "repairs", "inventory", "customers"] as const) {
    n += await db.table(store).where("_syncStatus").equals("pending").count();
  }
  return n;
}

let stopSync: (() => void) | null = null;

const api = {
  db,
  supabase,
  database,
  queueSyncOperation,
  pushSyncQueue,
  pushSyncWithRetryNow,
  pullTablesFromServer,
  seedShopData,
  syncRepairsFromServer,
  createRepairLocal,
  updateRepairLocal,
  recordSale,
  countStock,
  pendingCount,
  startSync(shopId: string) {
    stopSync?.();
    stopSync = startShopSync(shopId);
  },
  async signIn(email: string, password: string): Promise<string | null> {
    const { error } = await supabase.auth.signInWithPassword({ email, password });
    return error ? error.message : null;
  },
};

declare global {
  interface Window {
    /** The data layer, for the browser tests and benchmarks that drive this page. */
    dataLayer: typeof api;
  }
}

window.dataLayer = api;
document.getElementById("state")!.textContent = "ready";
