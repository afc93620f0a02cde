// Labels drawn in a real browser: the bitmap's size at each DP30P label size in both directions, the
// DP30P job fitted to the label's width in whole bytes, and the empty label.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { decodeDp30pLabel, scanCode128 } from "../lib/labelRaster.mjs";
import { openReceiptPage } from "./harness.mjs";

let session;
let page;
before(async () => {
  session = await openReceiptPage();
  page = session.page;
});
after(() => session?.close());

const label = (...args) => page.evaluate((a) => window.labelTest.render(...a), args);
const dots = (mm) => Math.round((mm / 25.4) * 300);

/** A label rendered, shaped and framed in the page, then read back from its packets here. */
async function printed(key, repair, orientation, issue) {
  const r = await page.evaluate((a) => window.labelTest.roundTrip(...a), [key, repair, orientation, issue]);
  const rows = decodeDp30pLabel(Buffer.from(r.stream, "base64"));
  return {
    ...r,
    inkAfter: rows.filter((row) => row.includes(1)).length,
    blankOnTop: rows.findIndex((row) => row.includes(1)),
    width: rows[0].length,
    height: rows.length,
    barcode: scanCode128(rows),
  };
}

describe("label rendering", () => {
  it("prints every inked row of the drawing, below the feed rows, with a barcode that scans from the bytes, at every size and in both directions", async () => {
    const sizes = await page.evaluate(() => window.labelTest.sizes());
    for (const { key, widthMm, heightMm } of sizes)
      for (const repair of [false, true])
        for (const orientation of ["portrait", "landscape"]) {
          const name = `${key} ${repair ? "repair sticker" : "stock label"} ${orientation}`;
          const r = await printed(key, repair, orientation);
          assert.equal(r.inkAfter, r.inkBefore, `${name}: every inked row is printed`);
          assert.ok(r.height <= dots(heightMm) && r.width >= dots(widthMm), `${name}: fits the label (${r.width} × ${r.height})`);
          assert.ok(r.blankOnTop >= 24, `${name}: ${r.blankOnTop} blank rows before the first printed row`);
          assert.equal(r.barcode, r.expected, `${name}: the barcode scans from the printed picture`);
        }
  });

  it("keeps a repair sticker's identification and its scanning barcode however long the reported issue, cutting the issue instead", async () => {
    const long = "Screen cracked and the battery swells; the customer says it was dropped in water twice. ".repeat(15);
    const sizes = await page.evaluate(() => window.labelTest.sizes());
    for (const { key } of sizes)
      for (const orientation of ["portrait", "landscape"]) {
        const name = `${key} ${orientation}`;
        const short = await printed(key, true, orientation);
        const full = await printed(key, true, orientation, long);
        assert.equal(full.barcode, full.expected, `${name}: the barcode scans`);
        assert.deepEqual(
          full.leftOut.filter((s) => s !== "issue"),
          short.leftOut.filter((s) => s !== "issue"),
          `${name}: the long issue costs no other line`,
        );
      }
    const roomy = await printed("50x40", true, "landscape", long);
    assert.deepEqual([roomy.leftOut, roomy.shortened], [[], ["issue"]], "50 × 40 mm keeps every line and cuts the issue short");
  });

  it("draws a portrait stock label as wide and as high as the label at 300 dpi, at every DP30P size", async () => {
    const sizes = await page.evaluate(() => window.labelTest.sizes());
    for (const { key, widthMm, heightMm } of sizes) {
      const r = await label(widthMm, heightMm, 300, "portrait");
      assert.deepEqual([r.width, r.height], [dots(widthMm), dots(heightMm)], key);
      assert.ok(r.inkRows > 20, `${key} carries the name, barcode and price (${r.inkRows} inked rows)`);
      const job = await page.evaluate((k) => window.labelTest.dp30p(k), key);
      assert.ok(job.width >= dots(widthMm) && job.height <= dots(heightMm), `${key} is fitted to the label (${job.width} × ${job.height})`);
    }
  });

  it("draws a landscape label across, crops it to its ink and turns it to the print width", async () => {
    const r = await label(50, 30, 300, "landscape");
    assert.ok(r.width <= 591 && r.width > 100, `no wider than the 50 mm print width (${r.width})`);
    assert.ok(r.height <= 354, `no longer than the label's 30 mm (${r.height})`);
    const long = await label(50, 80, 300, "landscape");
    assert.ok(long.width <= 591 && long.height <= 945, `${long.width} × ${long.height}`);
  });

  it("gives an empty label a blank 12 mm square in landscape and the whole blank label in portrait", async () => {
    const empty = { items: [] };
    assert.deepEqual(await label(50, 30, 300, "landscape", empty), { width: 142, height: 142, inkRows: 0 });
    assert.deepEqual(await label(50, 30, 300, "portrait", empty), { width: 591, height: 354, inkRows: 0 });
  });
});
