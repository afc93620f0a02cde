// Benchmark (not a test): receipts of 30, 100 and 500 item lines rendered to PNG in headless
// Chromium, painted on the page and in the painter worker (with the longest stretch the page's
// thread was held while it ran), asked for twice through the render-once cache, and built as
// ESC/POS bytes. Run: node tests/e2e/print/bench.mjs
import { openReceiptPage } from "./harness.mjs";

const receipt = (lines) => ({
  title: "RECEIPT",
  width: "80mm",
  shopName: "Corner Fix Repairs",
  shopAddress: "1 High Street\nLeeds LS1 1AA",
  ticketNumber: "RCP-240512-0042",
  barcodeData: "RCP-240512-0042",
  date: "12/05/2026, 14:30",
  lines: [{ label: "Staff", value: "Sam Jones" }],
  items: Array.from({ length: lines }, (_v, i) => ({ name: `Item number ${i + 1}`, qty: 1 + (i % 3), price: 1.5 + i })),
  totals: [
    { label: "Subtotal", value: "£300.00" },
    { label: "VAT @ 20%", value: "£50.00" },
    { label: "TOTAL", value: "£300.00" },
  ],
  paymentMethod: "card",
  footer: "Thank you for your business!",
});

const session = await openReceiptPage();
for (const lines of [30, 100, 500]) {
  const runs = lines >= 500 ? 5 : 10;
  const result = await session.page.evaluate(
    async ([data, runs]) => {
      const t = window.receiptTest;
      const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
      /** Runs `work` while a message loop measures the longest time the page's thread was held. */
      const held = async (work) => {
        const channel = new MessageChannel();
        let last = performance.now();
        let longest = 0;
        let running = true;
        let stopped = () => {};
        channel.port1.onmessage = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (running) channel.port2.postMessage(0);
          else stopped();
        };
        channel.port2.postMessage(0);
        const t0 = performance.now();
        await work();
        const took = performance.now() - t0;
        // One more turn of the loop, so that a stretch held up to the end is counted.
        await new Promise((resolve) => {
          stopped = resolve;
          running = false;
        });
        channel.port1.close();
        return { took, longest };
      };
      const measure = async (work) => {
        await work();
        const took = [];
        const longest = [];
        for (let i = 0; i < runs; i += 1) {
          const r = await held(work);
          took.push(r.took);
          longest.push(r.longest);
        }
        return { took: median(took), held: median(longest) };
      };
      const page = await measure(() => t.renderCanvas(data));
      const worker = await measure(() => t.render(data, false));
      const painter = t.lastPainter();
      const first = await held(() => t.renderOnce({ ...data, footer: `${data.footer} ` }));
      const again = await held(() => t.renderOnce({ ...data, footer: `${data.footer} ` }));
      const escpos = [];
      for (let i = 0; i < 50; i += 1) {
        const t0 = performance.now();
        t.escPosLength(data);
        escpos.push(performance.now() - t0);
      }
      return { page, worker, painter, first: first.took, again: again.took, escpos: median(escpos) };
    },
    [receipt(lines), runs],
  );
  const f = (n) => n.toFixed(1);
  console.log(
    `${lines} lines, 80 mm: page canvas ${f(result.page.took)} ms (page held ${f(result.page.held)} ms); ` +
      `${result.painter} canvas ${f(result.worker.took)} ms (page held ${f(result.worker.held)} ms); ` +
      `render once: first ${f(result.first)} ms, again ${f(result.again)} ms; ESC/POS bytes ${result.escpos.toFixed(2)} ms`,
  );
}
await session.close();
