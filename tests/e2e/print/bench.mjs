// Benchmark (not a test): a 30-line receipt rendered to PNG in headless Chromium, and the same
// receipt built as ESC/POS bytes. Run: node tests/e2e/print/bench.mjs
import { openReceiptPage } from "./harness.mjs";

const receipt = {
  title: "RECEIPT",
  width: "80mm",
  shopName: "Corner Fix Repairs",
  shopAddress: "1 High Street\nLeeds LS1 1AA",
  ticketNumber: "RCP-240512-0042",
  barcodeData: "RCP-240512-0042",
  date: "12/05/2026, 14:30",
  lines: [{ label: "Staff", value: "Sam Jones" }],
  items: Array.from({ length: 22 }, (_v, i) => ({ name: `Item number ${i + 1}`, qty: 1 + (i % 3), price: 1.5 + i })),
  totals: [
    { label: "Subtotal", value: "£300.00" },
    { label: "VAT @ 20%", value: "£50.00" },
    { label: "TOTAL", value: "£300.00" },
  ],
  paymentMethod: "card",
  footer: "Thank you for your business!",
};

const session = await openReceiptPage();
const result = await session.page.evaluate(async (data) => {
  const t = window.receiptTest;
  const stats = (times) => {
    const s = [...times].sort((a, b) => a - b);
    return { median: s[Math.floor(s.length / 2)].toFixed(2), min: s[0].toFixed(2), max: s[s.length - 1].toFixed(2) };
  };
  await t.render(data);
  const render = [];
  for (let i = 0; i < 20; i += 1) {
    const t0 = performance.now();
    await t.render(data);
    render.push(performance.now() - t0);
  }
  const escpos = [];
  for (let i = 0; i < 200; i += 1) {
    const t0 = performance.now();
    t.escPosLength(data);
    escpos.push(performance.now() - t0);
  }
  return { render: stats(render), escpos: stats(escpos) };
}, receipt);
console.log(`30-line receipt to PNG (canvas renderer, 80 mm): median ${result.render.median} ms (min ${result.render.min}, max ${result.render.max})`);
console.log(`30-line receipt to ESC/POS bytes: median ${result.escpos.median} ms (min ${result.escpos.min}, max ${result.escpos.max})`);
await session.close();
