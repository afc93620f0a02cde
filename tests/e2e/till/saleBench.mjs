// Benchmark (not a test): "Confirm Sale" for 1, 3, 20 and 100 basket lines in headless Chromium, the
// sale's local write (its one durable IndexedDB transaction, opened until committed) against the same
// transaction run bare in the same page: over the same stores, with strict durability, the same
// requests asked in the same rounds (the receipt-number look-up, the sale row, the queue's look-ups
// and its queue entry, nothing else) and copies of the very rows the sale stored; each round checks
// that the two made the same requests. Also from the tap until the write has committed, until the
// receipt choice is in the page and until it is painted, and whether it was painted in the frame after
// the write (no frame drawn between the commit and the receipt choice). For both transactions, where
// the time goes: when each request was asked and answered, and when the page's thread was first free
// after the opening (an answer is handled no sooner). The till is offline while it sells, so no push
// runs meanwhile.
// Run: tests/e2e/till/with-backend.sh node tests/e2e/till/saleBench.mjs [rounds]
import { env, launchBrowser, serveWeb, signIn } from "./harness.mjs";

const rounds = Number(process.argv[2] ?? 15);
const origin = `http://127.0.0.1:${env.webPort}`;
const server = await serveWeb(env.webDir, env.webPort);
const browser = await launchBrowser();
const context = await browser.newContext({
  viewport: { width: 1280, height: 860 },
});
// The sale's own transaction, seen from the page: the durable read-write one over the sales store,
// with its stores and every request made in it (store, index, method), in order.
await context.addInitScript(() => {
  const open = IDBDatabase.prototype.transaction;
  window.__saleWrites = [];
  const watched = new WeakMap();
  IDBDatabase.prototype.transaction = function (stores, mode, options) {
    const tx = open.call(this, stores, mode, options);
    if (mode === "readwrite" && options?.durability === "strict" && [].concat(stores).includes("transactions")) {
      const w = {
        opened: performance.now(),
        stores: [...new Set([].concat(stores))].sort(),
        requests: [],
        steps: [],
      };
      window.__saleWrites.push(w);
      // A task posted at the opening runs once the page's thread is first free: the answers wait for it.
      const free = new MessageChannel();
      free.port1.onmessage = () => (w.threadFree = performance.now() - w.opened);
      free.port2.postMessage(0);
      watched.set(tx, w);
      tx.addEventListener("complete", () => (w.committed = performance.now()));
    }
    return tx;
  };
  const note = (proto, kind) => {
    for (const method of [
      "get",
      "getAll",
      "getAllKeys",
      "getKey",
      "count",
      "openCursor",
      "openKeyCursor",
      "put",
      "add",
      "delete",
      "clear",
    ]) {
      const call = proto[method];
      if (typeof call !== "function") continue;
      proto[method] = function (...args) {
        const store = kind === "index" ? this.objectStore : this;
        const w = watched.get(store.transaction);
        if (!w) return call.apply(this, args);
        w.requests.push(kind === "index" ? `${store.name}.${this.name}.${method}` : `${store.name}.${method}`);
        // When each request was asked and answered, from the transaction's opening.
        const step = { asked: performance.now() - w.opened };
        w.steps.push(step);
        const request = call.apply(this, args);
        request.addEventListener("success", () => (step.answered = performance.now() - w.opened));
        return request;
      };
    }
  };
  note(IDBObjectStore.prototype, "store");
  note(IDBIndex.prototype, "index");
});
const page = await context.newPage();
await signIn(page, origin);
await page.goto(`${origin}/pos`);
await page.getByText("Salesperson: Alex Morgan").waitFor();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(0.95 * xs.length))];

async function basketOf(n) {
  await page.evaluate((count) => {
    const basket = Array.from({ length: count }, (_, i) => ({
      id: `bench-${i}`,
      name: `Bench line ${i + 1}`,
      receipt_name: `Bench line ${i + 1}`,
      price: 1 + (i % 20),
      original_price: 1 + (i % 20),
      cost_price: 0,
      qty: 1,
      tax_included: true,
      source: "service",
      line_discount_type: null,
      line_discount_value: 0,
      is_variable_price: true,
    }));
    const all = JSON.parse(sessionStorage.getItem("halvorine-pos-page-state") || "{}");
    all.pos = {
      state: {
        basket,
        linkedRepairId: null,
        repairIdsInBasket: [],
        orderDiscountType: "percent",
        orderDiscountValue: 0,
        cashAmount: "",
        splitLines: [],
      },
      savedAt: Date.now(),
    };
    sessionStorage.setItem("halvorine-pos-page-state", JSON.stringify(all));
  }, n);
  // The page is loaded online (its files come from the server), then the till goes offline.
  await context.setOffline(false);
  await page.reload();
  await page.getByText("Salesperson: Alex Morgan").waitFor();
  await page.getByText(`Bench line ${n}`, { exact: true }).waitFor();
  await context.setOffline(true);
  await page.getByTestId("till-checkout").click();
  await page.getByTestId("till-method-card").click();
  // Let the page settle after its reload (its reads of the local store).
  await page.waitForTimeout(400);
}

/** One sale through the till: its write, the receipt choice shown and painted, the frames between. */
function confirmSale() {
  return page.evaluate(async () => {
    window.__saleWrites.length = 0;
    const frames = [];
    let counting = true;
    const frame = () => {
      frames.push(performance.now());
      if (counting) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const t0 = performance.now();
    document.querySelector('[data-testid="till-confirm"]').click();
    await new Promise((resolve) => {
      if (document.querySelector('[data-testid="till-receipt-choice"]')) return resolve();
      new MutationObserver((_m, o) => {
        if (document.querySelector('[data-testid="till-receipt-choice"]')) {
          o.disconnect();
          resolve();
        }
      }).observe(document.body, { subtree: true, childList: true });
    });
    const shownAt = performance.now();
    await painted();
    const ms = performance.now() - t0;
    counting = false;
    const write = window.__saleWrites[0];
    if (!write?.committed || write.committed > shownAt) throw new Error("the receipt choice showed before the sale's write had committed");
    const number = /RCP-\d{6}-[0-9a-f]+/.exec(document.querySelector('[data-testid="till-receipt-number"]').textContent)[0];
    return {
      ms,
      shown: shownAt - t0,
      write: write.committed - write.opened,
      toCommit: write.committed - t0,
      // Frames begun after the commit and before the choice was in the page: none means the frame after the write shows it.
      framesBetween: frames.filter((f) => f > write.committed && f < shownAt).length,
      number,
      stores: write.stores,
      requests: write.requests,
      steps: write.steps,
      threadFree: write.threadFree,
    };
  });
}

/**
 * The sale's own IndexedDB transaction, bare: over the stores the sale's write held, the same requests
 * asked in one round as the write asks them (the look-up of the receipt number, the row's put, the
 * queue's look-ups of the record's entries and of its newest entry, the entry's add) on copies of the
 * row and queue entry the sale stored; then the copies are removed. Gives its time and its requests.
 */
function bareTransaction(sale) {
  return page.evaluate(async ({ number, stores }) => {
    const db = await new Promise((ok, no) => {
      const r = indexedDB.open("HalvorinePOSDB");
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    const done = (tx) =>
      new Promise((ok, no) => ((tx.oncomplete = ok), (tx.onerror = () => no(tx.error)), (tx.onabort = () => no(tx.error))));
    const req = (r) => new Promise((ok, no) => ((r.onsuccess = () => ok(r.result)), (r.onerror = () => no(r.error))));
    const read = db.transaction(["transactions", "syncQueue"], "readonly");
    const sale = await req(read.objectStore("transactions").index("receipt_number").get(number));
    const entry = (await req(read.objectStore("syncQueue").index("recordId").getAll(sale.id)))[0];
    await done(read);
    const id = crypto.randomUUID();
    const copyNumber = `${number.slice(0, 13)}${id.slice(0, 4)}`;
    const row = { ...sale, id, receipt_number: copyNumber };
    const queued = {
      ...entry,
      id: crypto.randomUUID(),
      recordId: id,
      payload: { ...entry.payload, id, receipt_number: copyNumber },
    };
    window.__saleWrites.length = 0;
    const t0 = performance.now();
    const tx = db.transaction(stores, "readwrite", { durability: "strict" });
    const sales = tx.objectStore("transactions");
    const queue = tx.objectStore("syncQueue");
    await Promise.all([
      req(sales.index("receipt_number").getAll(copyNumber)),
      req(sales.put(row)),
      req(queue.index("recordId").getAll(id)),
      req(queue.index("createdAt").getAll({ query: null, count: 1, direction: "prev" })),
      req(queue.add(queued)),
    ]);
    await done(tx);
    const ms = performance.now() - t0;
    const seen = window.__saleWrites[0];
    const clean = db.transaction(["transactions", "syncQueue"], "readwrite");
    clean.objectStore("transactions").delete(id);
    clean.objectStore("syncQueue").delete(queued.id);
    await done(clean);
    db.close();
    return { ms, stores: seen.stores, requests: seen.requests, steps: seen.steps, threadFree: seen.threadFree };
  }, sale);
}

/**
 * Where a transaction's time goes, as medians over the rounds: for each request (in the order asked)
 * when it was asked and when its answer came, then the commit, all in ms from the opening.
 */
function timeline(ws, total) {
  const at = (f) => {
    const xs = ws.map(f).filter((x) => typeof x === "number");
    return xs.length ? median(xs).toFixed(1) : "?";
  };
  const shortest = Math.min(...ws.map((w) => w.steps.length));
  const steps = Array.from({ length: shortest }, (_, i) => `${at((w) => w.steps[i].asked)}→${at((w) => w.steps[i].answered)}`);
  return `${steps.join(", ")}; the page's thread first free ${at((w) => w.threadFree)}; committed ${at(total)}`;
}

const fmt = (xs) => `${median(xs).toFixed(1)} ms (p95 ${p95(xs).toFixed(1)})`;
console.log(
  `load average ${(await import("node:os"))
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
for (const n of [1, 3, 20, 100]) {
  const runs = [];
  const bare = [];
  const bareSteps = [];
  const differing = new Set();
  // Rounds whose sale found its first receipt number taken: the same round, then a second one to renumber.
  let renumbered = 0;
  for (let i = 0; i < rounds + 2; i++) {
    await basketOf(n);
    const sale = await confirmSale();
    const b = await bareTransaction(sale);
    // The first two of each size warm the page up; they are not counted.
    if (i >= 2) {
      runs.push(sale);
      bare.push(b.ms);
      bareSteps.push(b);
      const as = (w) => `stores ${w.stores.join(", ")}; requests ${w.requests.join(", ")}`;
      const same = (x, y) => x.join(", ") === y.join(", ");
      if (
        same(sale.stores, b.stores) &&
        same(sale.requests.slice(0, b.requests.length), b.requests) &&
        sale.requests.length > b.requests.length
      )
        renumbered++;
      else if (as(sale) !== as(b)) differing.add(`the sale's ${as(sale)}\n    the bare ${as(b)}`);
    }
    await page.getByTestId("till-no-receipt").click();
    await page.getByTestId("till-receipt-choice").waitFor({ state: "detached" });
  }
  const of = (k) => runs.map((r) => r[k]);
  const next = runs.filter((r) => r.framesBetween === 0).length;
  console.log(
    `${String(n).padStart(3)} lines: the sale's write ${fmt(of("write"))}, bare transaction ${fmt(bare)}, ${(median(of("write")) / median(bare)).toFixed(2)}×; ` +
      `"Confirm Sale" until committed ${fmt(of("toCommit"))}, until the receipt choice is in the page ${fmt(of("shown"))}, painted ${fmt(of("ms"))}; ` +
      `painted in the frame after the write in ${next} of ${runs.length}; ` +
      (renumbered ? `in ${renumbered} the sale's first receipt number was taken and it renumbered in a second round (left in); ` : "") +
      (differing.size
        ? `the bare transaction differed:\n    ${[...differing].join("\n    ")}`
        : `the bare transaction made the same requests of the same stores in every ${renumbered ? "other " : ""}round`),
  );
  console.log(
    `    each request asked→answered (ms from the opening): the sale's write ${timeline(runs, (r) => r.write)}; ` +
      `bare ${timeline(bareSteps, (b) => b.ms)}`,
  );
}
console.log(
  `load average ${(await import("node:os"))
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`,
);
await browser.close();
server.close();
