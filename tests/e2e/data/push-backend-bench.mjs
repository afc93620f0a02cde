// Benchmark (not a test): the push benchmark's requests sent from Node straight to the local back-end,
// one at a time, with no browser in between: a third sale inserts, a third stock changes, a third
// renames, over stock items made first. Each chunk of requests prints its time and the back-end's
// processor time a request, so a back-end that slows as it fills shows apart from the page's share.
//   node tests/e2e/data/push-backend-bench.mjs [requests a run] [chunk] [runs]   (default 100000 10000 1)
import { randomUUID } from "node:crypto";
import { backendCpuMs, demoOwnerClient, fillStock, startBackend } from "./e2e-support.mjs";

const N = Number(process.argv[2] ?? 100000);
const CHUNK = Number(process.argv[3] ?? 10000);
const RUNS = Number(process.argv[4] ?? 1);
const backend = await startBackend("e2e-push-backend-bench");
const cpu = () => backendCpuMs(backend);
try {
  const { client, shop } = await demoOwnerClient(backend);
  const items = await fillStock(client, shop, 2 * Math.ceil(N / 3));
  const ids = items.filter((_, i) => i % 2 === 0);
  const names = items.filter((_, i) => i % 2 === 1);
  for (let run = 0; run < RUNS; run++) {
    let c0 = cpu();
    let t0 = performance.now();
    for (let i = 0; i < N; i++) {
      const k = Math.floor(i / 3);
      let r;
      if (i % 3 === 0) {
        const sale = { id: randomUUID(), shop_id: shop, type: "sale", receipt_number: `R${run}-${i}`, total_amount: 5, items: [] };
        r = await client.from("transactions").insert(sale).select();
      } else if (i % 3 === 1) {
        r = await client.rpc("adjust_inventory_stock", { p_id: ids[k], p_shop_id: shop, p_delta: -1, p_op_id: randomUUID() });
      } else {
        r = await client.from("inventory").update({ item_name: `Item ${run}-${k}` }).eq("id", names[k]).eq("shop_id", shop).select("*");
      }
      if (r.error) throw new Error(r.error.message);
      if ((i + 1) % CHUNK === 0) {
        const ms = performance.now() - t0;
        const c = cpu() - c0;
        console.log(`run ${run} requests ${i + 1 - CHUNK}-${i + 1}: ${(ms / CHUNK).toFixed(2)} ms a request, the back-end's processor time ${(c / CHUNK).toFixed(2)} ms`);
        c0 = cpu();
        t0 = performance.now();
      }
    }
  }
} finally {
  backend.stop();
}
