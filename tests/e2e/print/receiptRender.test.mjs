// Receipt images in a real browser with pinned fonts: width, pure black and white, placement on
// the paper, and barcodes and QR codes that decode back to their values.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openReceiptPage } from "./harness.mjs";

let session;
let page;
before(async () => {
  session = await openReceiptPage();
  page = session.page;
});
after(() => session?.close());

const sale = (width) => ({
  title: "RECEIPT",
  width,
  shopName: "Corner Fix Repairs",
  shopAddress: "1 High Street\nLeeds LS1 1AA",
  ticketNumber: "RCP-240512-0042",
  barcodeData: "RCP-240512-0042",
  date: "12/05/2026, 14:30",
  lines: [{ label: "Staff", value: "Sam Jones" }],
  items: [
    { name: "iPhone 14 screen replacement with a long descriptive name", qty: 1, price: 89.99 },
    { name: "USB-C Cable 1m", qty: 2, price: 7.99 },
  ],
  totals: [
    { label: "Subtotal", value: "£105.97" },
    { label: "TOTAL", value: "£105.97" },
  ],
  paymentMethod: "card",
  footer: "Thank you for your business!",
});

const render = (data, nudge) => page.evaluate(([d, n]) => window.receiptTest.render(d, n), [data, nudge]);
const inspect = (png) => page.evaluate((p) => window.receiptTest.inspect(p), png);
const decode = (png) => page.evaluate((p) => window.receiptTest.decode(p), png);

describe("receipt images", () => {
  for (const [width, dots] of [["80mm", 576], ["58mm", 384]]) {
    it(`draws a ${width} receipt ${dots} dots wide in opaque black and white, with its barcode readable`, async () => {
      const png = await render(sale(width));
      const info = await inspect(png);
      assert.equal(info.width, dots);
      assert.equal(info.onlyBlackWhite, true);
      assert.ok(info.firstInkRow >= 24, "24 white rows above the content");
      assert.ok(info.height - 1 - info.lastInkRow >= 56, "56 white rows below the content");
      const { barcode } = await decode(png);
      assert.equal(barcode, "RCP2405120042");
    });
  }

  it("puts a total whose label and value do not fit one line on two, rather than cutting its label", async () => {
    const withTotal = (label, value) => ({ ...sale("58mm"), totals: [{ label, value }] });
    const short = await inspect(await render(withTotal("TOTAL", "£0.00 (paid in full)")));
    const long = await inspect(await render(withTotal("Balance remaining", "£0.00 (paid in full)")));
    assert.ok(long.height > short.height, `the long label takes a line of its own: ${long.height} against ${short.height}`);
  });

  it("paints the receipt in a worker, dot for dot as the page paints it", async () => {
    const qrCodeDataUrl = await page.evaluate((u) => window.receiptTest.qrDataUrl(u), "https://example.com/r");
    for (const data of [sale("80mm"), { ...sale("58mm"), qrUrl: "https://example.com/r", qrCodeDataUrl }]) {
      const fromWorker = await render(data, false);
      assert.equal(await page.evaluate(() => window.receiptTest.lastPainter()), "worker");
      const onPage = await page.evaluate((d) => window.receiptTest.renderCanvas(d), data);
      const same = await page.evaluate(
        async ([a, b]) => {
          const [x, y] = await Promise.all([a, b].map((p) => window.receiptTest.pixels(p)));
          return x.width === y.width && x.height === y.height && x.data.every((v, i) => v === y.data[i]);
        },
        [fromWorker, onPage],
      );
      assert.equal(same, true, `${data.width} receipt`);
    }
  });

  it("draws every line of a receipt longer than the first canvas in the same font", async () => {
    const items = Array.from({ length: 200 }, () => ({ name: "USB-C Cable 1m", qty: 1, price: 7.99 }));
    const png = await render({ ...sale("58mm"), items }, false);
    const info = await inspect(png);
    assert.ok(info.height > 2400 * 2, `height ${info.height}`);
    const counts = new Map();
    for (const band of await page.evaluate((p) => window.receiptTest.bands(p), png)) counts.set(band, (counts.get(band) ?? 0) + 1);
    assert.equal(Math.max(...counts.values()), items.length, "one identical band per identical item line");
    assert.equal((await decode(png)).barcode, "RCP2405120042");
  });

  it("puts the QR code on the receipt so that it decodes back to its address", async () => {
    const url = "https://example.com/review/shop-42";
    const qrCodeDataUrl = await page.evaluate((u) => window.receiptTest.qrDataUrl(u), url);
    const png = await render({ ...sale("80mm"), barcodeData: undefined, qrUrl: url, qrMessage: "Review us", qrCodeDataUrl });
    assert.equal((await decode(png)).qr, url);
  });

  it("prints the next-visit promo's QR code, which the checkout promised the customer", async () => {
    const url = "https://example.com/promo/SAVE10NEXT";
    const qrCodeDataUrl = await page.evaluate((u) => window.receiptTest.qrDataUrl(u), url);
    const png = await render({
      ...sale("80mm"),
      barcodeData: undefined,
      promoCodeData: { code: "SAVE10NEXT", message: "Thank you! Scan for 10% off your next visit.", qrCodeDataUrl },
    });
    assert.equal((await decode(png)).qr, url);
  });

  it("starts the desktop edition's content 22 dots in, and the Star layout moves it to 5 plus the shift", async () => {
    await page.evaluate(() => window.receiptTest.becomeDesktop());
    const png = await render(sale("80mm"), false);
    assert.equal((await inspect(png)).leftmostInk, 22);
    for (const [shift, expected] of [[0, 5], [6, 11]]) {
      await page.evaluate((s) => window.receiptTest.setShift(s), shift);
      const laid = await page.evaluate((p) => window.receiptTest.layout(p), png);
      const info = await inspect(laid);
      assert.equal(info.width, 576);
      assert.equal(info.leftmostInk, expected, `shift ${shift}`);
    }
    await page.evaluate(() => window.receiptTest.setShift(0));
  });

  it("lays a 384-dot image out as 58 mm paper", async () => {
    const png = await render(sale("58mm"), false);
    const laid = await page.evaluate((p) => window.receiptTest.layout(p), png);
    const info = await inspect(laid);
    assert.equal(info.width, 384);
    assert.equal(info.leftmostInk, 22 - 16);
  });

  it("falls back on the HTML page when the QR image cannot be decoded", async () => {
    const png = await render({ ...sale("80mm"), qrCodeDataUrl: "data:image/png;base64,AAAA" });
    const info = await inspect(png);
    assert.equal(info.width, 576);
    assert.equal(info.onlyBlackWhite, true);
    assert.ok(info.inkRows > 50);
    assert.equal((await decode(png)).barcode, "RCP2405120042");
  });

  it("frames a title-only receipt with 24 white rows above and 56 below", async () => {
    const info = await inspect(await page.evaluate(() => window.receiptTest.renderCanvas({ title: "RECEIPT" })));
    assert.ok(info.height >= 24 + 56 + 20, `height ${info.height}`);
    assert.equal(info.firstInkRow >= 24 && info.height - 1 - info.lastInkRow >= 56, true);
  });

  it("paints a repair ticket with every section on the canvas itself", async () => {
    const sections = await page.evaluate(() => window.receiptTest.ticketSections());
    const ticket = {
      title: "REPAIR TICKET",
      width: "58mm",
      shopName: "Corner Fix",
      ticketNumber: "240512ABCD",
      barcodeData: "240512ABCD",
      date: "12/05/2026, 14:30",
      customerName: "Jo Bloggs",
      customerMobile: "07700 900123",
      deviceMake: "Apple",
      deviceModel: "iPhone 14",
      issue: "Cracked screen and the battery drains overnight",
      technicianNotes: "See [[mail:ab12|customer e-mail]]",
      repairStatus: "waiting_for_parts",
      quotedPrice: 89.99,
      depositAmount: 20,
      amountPaid: 20,
      repairItems: [{ name: "Screen", qty: 1, price: 79.99, item_kind: "repair" }, { name: "Glass protector", qty: 1, price: 10, item_kind: "accessory" }],
      warrantyDays: 90,
      terms: "Warranty covers parts and labour only.",
      config: { sections },
    };
    const info = await inspect(await page.evaluate((d) => window.receiptTest.renderCanvas(d), ticket));
    assert.equal(info.width, 384);
    assert.equal(info.onlyBlackWhite, true);
    assert.ok(info.inkRows > 200, `ink rows ${info.inkRows}`);
    assert.equal((await decode(await render(ticket))).barcode, "240512ABCD");
  });

  it("prints every code of a QR batch on the receipt printer, in the Star picture and as ESC/POS rasters", async () => {
    const texts = ["https://example.com/a", "https://example.com/b", "WIFI:S:Shop;T:WPA;P:secret;;"];
    const job = await page.evaluate((t) => window.receiptTest.qrBatch(t), texts);
    assert.deepEqual([...job.found].sort(), [...texts].sort());
    assert.equal(job.rasters, 3);
  });

  for (const name of ["renderHtml", "renderText"]) {
    it(`keeps the ${name === "renderHtml" ? "HTML" : "text"} fallback to the paper width and to black and white`, async () => {
      const png = await page.evaluate(([n, d]) => window.receiptTest[n](d, 384), [name, sale("58mm")]);
      const info = await inspect(png);
      assert.equal(info.width, 384);
      assert.equal(info.onlyBlackWhite, true);
      assert.ok(info.inkRows > 30);
    });
  }
});
