// An offline day in headless Chromium: sales, repairs and stock changes made with
// the network switched off survive a reload, reach the back-end exactly once when
// the network returns, and arrive on a second device.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { buildHarness, DEMO_EMAIL, DEMO_PASSWORD, device, launch, open, startBackend } from "./e2e-support.mjs";

let backend;
let browser;
let outDir;

before(async () => {
  backend = await startBackend("e2e-data");
  outDir = await buildHarness("e2e-data", backend);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  backend?.stop();
});

async function signedIn(page) {
  const error = await page.evaluate(([e, p]) => window.dataLayer.signIn(e, p), [DEMO_EMAIL, DEMO_PASSWORD]);
  assert.equal(error, null);
  return page.evaluate(async () => {
    const { data } = await window.dataLayer.supabase.auth.getSession();
    const { data: rows } = await window.dataLayer.supabase.from("shop_members").select("shop_id").eq("user_id", data.session.user.id);
    return rows[0].shop_id;
  });
}

test("an offline day reaches the back-end once and a second device", { timeout: 120_000 }, async () => {
  const a = await device(browser, backend.appOrigin, outDir);
  if (process.env.E2E_DEBUG) a.page.on("console", (m) => console.log("[device a]", m.text()));
  const shop = await signedIn(a.page);
  await a.page.evaluate((s) => window.dataLayer.seedShopData(s, { force: true }), shop);
  const items = await a.page.evaluate(async (s) => {
    const rows = await window.dataLayer.db.inventory.where("shop_id").equals(s).toArray();
    return rows.filter((r) => Number(r.stock_level) >= 5).slice(0, 2).map((r) => ({ id: r.id, stock: Number(r.stock_level) }));
  }, shop);
  assert.equal(items.length, 2, "the demo shop has stock to sell");
  await a.page.evaluate((s) => window.dataLayer.startSync(s), shop);

  await a.context.setOffline(true);
  assert.equal(await a.page.evaluate(() => navigator.onLine), false);
  const day = await a.page.evaluate(
    async ({ s, first, second }) => {
      const d = window.dataLayer;
      const sales = [];
      sales.push(await d.recordSale(s, [{ inventoryId: first, qty: 1, price: 5 }]));
      sales.push(await d.recordSale(s, [{ inventoryId: first, qty: 2, price: 5 }, { inventoryId: second, qty: 1, price: 9 }]));
      await d.countStock(s, second, 20);
      sales.push(await d.recordSale(s, [{ inventoryId: second, qty: 1, price: 9 }]));
      const r1 = await d.createRepairLocal(s, { device_make: "Pear", device_model: "Phone 9", customer_first_name: "Ann", status: "intake" });
      const r2 = await d.createRepairLocal(s, { device_make: "Plum", device_model: "Tab", customer_first_name: "Bo", status: "intake" });
      await d.updateRepairLocal(s, r1.repair.id, { status: "ready" }, { awaitCloud: false });
      return { sales, repairs: [r1.repair.id, r2.repair.id], cloud: [r1.cloudSynced, r2.cloudSynced] };
    },
    { s: shop, first: items[0].id, second: items[1].id },
  );
  assert.deepEqual(day.cloud, [false, false]);
  const queuedBefore = await a.page.evaluate(() => window.dataLayer.db.syncQueue.count());
  assert.ok(queuedBefore > 0);

  await a.page.reload().catch(() => undefined);
  await open(a.page, backend.appOrigin);
  assert.equal(await a.page.evaluate(() => navigator.onLine), false);
  assert.equal(await a.page.evaluate(() => window.dataLayer.db.syncQueue.count()), queuedBefore, "the queue survives a reload");
  await a.page.evaluate((s) => window.dataLayer.startSync(s), shop);

  await a.context.setOffline(false);
  const deadline = Date.now() + 60_000;
  while ((await a.page.evaluate(() => window.dataLayer.pendingCount())) > 0) {
    assert.ok(Date.now() < deadline, "everything is pushed within a minute of coming online");
    await new Promise((r) => setTimeout(r, 500));
  }

  const b = await device(browser, backend.appOrigin, outDir);
  if (process.env.E2E_DEBUG) b.page.on("console", (m) => console.log("[device b]", m.text()));
  await signedIn(b.page);
  const seen = await b.page.evaluate(
    async ({ s, sales, repairs, ids }) => {
      const d = window.dataLayer;
      await d.seedShopData(s, { force: true });
      const sb = d.supabase;
      const tx = await sb.from("transactions").select("id,receipt_number,total_amount").in("id", sales);
      const receipts = tx.data.map((t) => t.receipt_number);
      const sameReceipts = await sb.from("transactions").select("id").eq("shop_id", s).in("receipt_number", receipts);
      const rp = await sb.from("repairs").select("id,status,ticket_number").in("id", repairs);
      const inv = await sb.from("inventory").select("id,stock_level").in("id", ids);
      const local = {
        sales: (await d.db.transactions.bulkGet(sales)).filter(Boolean).length,
        repairs: (await d.db.repairs.bulkGet(repairs)).map((r) => r && r.status),
        stock: (await d.db.inventory.bulkGet(ids)).map((r) => r && r.stock_level),
      };
      return {
        sales: tx.data.length,
        totals: tx.data.map((t) => Number(t.total_amount)).sort((x, y) => x - y),
        sameReceipts: sameReceipts.data.length,
        repairs: Object.fromEntries(rp.data.map((r) => [r.id, r.status])),
        stock: Object.fromEntries(inv.data.map((r) => [r.id, r.stock_level])),
        local,
      };
    },
    { s: shop, sales: day.sales, repairs: day.repairs, ids: items.map((i) => i.id) },
  );
  assert.equal(seen.sales, 3);
  assert.deepEqual(seen.totals, [5, 9, 19]);
  assert.equal(seen.sameReceipts, 3, "no sale was stored twice");
  assert.deepEqual(seen.repairs, { [day.repairs[0]]: "ready", [day.repairs[1]]: "intake" });
  assert.deepEqual(seen.stock, { [items[0].id]: items[0].stock - 3, [items[1].id]: 19 });
  assert.deepEqual(seen.local, { sales: 3, repairs: ["ready", "intake"], stock: [items[0].stock - 3, 19] });
  await b.context.close();
  await a.context.close();
});
