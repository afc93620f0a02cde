// The live previews of Settings → Documents in headless Chromium: each draws the sample record from
// the settings being edited, at the paper's width, and follows every edit.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { openReceiptPage } from "../print/harness.mjs";
import { artifactsDir } from "../lib/desktop.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let session;
let page;
before(async () => {
  session = await openReceiptPage({ pageDir: join(here, "page") });
  page = session.page;
});
after(() => session?.close());

// The preview frame's width, height and text, once its text contains `expected` (or fails to).
async function preview(testId, expected) {
  const frame = page.locator(`[data-testid=${testId}]`);
  await page.waitForFunction(
    ([id, text]) => document.querySelector(`[data-testid=${id}]`)?.contentDocument?.body?.innerText.includes(text),
    [testId, expected],
    { timeout: 20000 },
  );
  return frame.evaluate((f) => ({
    width: f.clientWidth,
    height: f.clientHeight,
    text: f.contentDocument.body.innerText,
    bodyFont: getComputedStyle(f.contentDocument.body).fontSize,
    family: getComputedStyle(f.contentDocument.body).fontFamily,
  }));
}

test("the receipt preview shows the sample sale at the roll's width and follows the form", async () => {
  await page.getByText("Receipt Template Editor").click();
  const first = await preview("receipt-preview", "Corner Fix Repairs");
  assert.equal(first.width, 576, "an 80 mm roll previews 576 dots wide");
  assert.ok(first.height >= 300, `at least 300 px high (${first.height})`);
  for (const text of ["RECEIPT", "RCP-TEST-001", "22/05/26 14:30", "£28.97", "£11.03", "SAVE10NEXT"]) {
    assert.ok(first.text.includes(text), `the preview shows ${text}`);
  }
  mkdirSync(artifactsDir, { recursive: true });
  await page.locator("[data-testid=receipt-preview]").screenshot({ path: join(artifactsDir, "documents-receipt-preview.png") });

  // Editing the form redraws the preview: a narrow roll, a renamed shop, a new font and body size.
  await page.evaluate(() => {
    window.__setField("thermal_printer_width", "58mm");
    window.__setField("shop_name", "Leeds Phone Clinic");
    window.__setField("receipt_font_family", "'Times New Roman', serif");
  });
  const narrow = await preview("receipt-preview", "Leeds Phone Clinic");
  assert.equal(narrow.width, 384, "a 58 mm roll previews 384 dots wide");
  assert.match(narrow.family, /Times New Roman/);

  // Typing a body size through the field: 30 is taken while typing and becomes 24 on leaving.
  const body = page.getByLabel("Body Size (px)").first();
  await body.fill("30");
  assert.equal(await page.evaluate(() => window.__form().receipt_font_size_body), 30);
  await body.press("Enter");
  assert.equal(await page.evaluate(() => window.__form().receipt_font_size_body), 24);

  // Hiding the shop name in the section list takes it off the preview.
  const row = page.locator("[data-testid=section-list]").first().locator("li", { hasText: "Shop Name" });
  await row.getByRole("button", { name: "Hide Shop Name" }).click();
  await page.waitForFunction(
    () => !document.querySelector("[data-testid=receipt-preview]").contentDocument.body.innerText.includes("Leeds Phone Clinic"),
    null,
    { timeout: 20000 },
  );
  const sections = await page.evaluate(() => window.__form().receipt_template);
  assert.equal(sections.sections.find((s) => s.type === "shop_name").enabled, false, "the hidden section is in the form to be saved");
});

test("the ticket preview shows the sample repair in both views with the shop's terms", async () => {
  await page.getByText("Repair Ticket Template Editor").click();
  await page.evaluate(() => window.__setField("repair_ticket_terms", "Unclaimed devices are recycled after 90 days."));
  const thermal = await preview("ticket-preview", "Unclaimed devices are recycled after 90 days.");
  for (const text of ["REPAIR TICKET", "RPR-TEST-001", "iPhone 14 Pro Screen", "Tempered Glass", "Space Black"]) {
    assert.ok(thermal.text.includes(text), `the ticket shows ${text}`);
  }
  assert.ok(thermal.height > 300, `the thermal ticket grows with its content (${thermal.height})`);

  await page.getByRole("tab", { name: "Office (A4)" }).click();
  const office = await page.waitForFunction(
    () => {
      const f = document.querySelector("[data-testid=ticket-preview]");
      const w = getComputedStyle(f.contentDocument.body).width;
      return f.contentDocument.body.innerText.includes("RPR-TEST-001") && parseFloat(w) > 600 ? w : null;
    },
    null,
    { timeout: 20000 },
  );
  assert.ok(parseFloat(await office.jsonValue()) > 600, "the office view is the A4 document page");
  await page.locator("[data-testid=ticket-preview]").screenshot({ path: join(artifactsDir, "documents-ticket-preview.png") });
});

// The size in pixels of a preview image once it has been drawn.
async function imageSize(testId) {
  const img = page.locator(`[data-testid=${testId}]`);
  await img.waitFor({ timeout: 20000 });
  await page.waitForFunction((id) => document.querySelector(`[data-testid=${id}]`)?.naturalWidth > 0, testId, { timeout: 20000 });
  return img.evaluate((i) => [i.naturalWidth, i.naturalHeight]);
}

test("the label layouts preview both labels as the DP30P prints them and follow the orientation", async () => {
  await page.getByText("Thermal Label Layouts").click();
  assert.ok(await page.getByText("Label size: 50×80 mm.").isVisible());
  // The printed bitmap: a portrait 50 × 80 mm label is 591 dots wide and at most 945 rows long at 300 dpi.
  const [w, h] = await imageSize("barcode-label-layout-preview");
  assert.ok(w === 591 && h > 300 && h <= 945, `${w} × ${h}`);
  // The repair sticker is landscape: shown the way it is read, along the label.
  const [rw, rh] = await imageSize("repair-label-layout-preview");
  assert.ok(rw > 300 && rw <= 945 && rh === 591, `${rw} × ${rh}`);
  const barcode = page.getByRole("region", { name: "Barcode label layout" });
  await barcode.getByLabel("Print orientation").selectOption("landscape");
  await page.waitForFunction(() => document.querySelector("[data-testid=barcode-label-layout-preview]")?.naturalHeight === 591, null, {
    timeout: 20000,
  });
  await page.getByRole("button", { name: "Save label templates" }).click();
  await page.getByText("Label templates saved.").waitFor();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("halvorine-pos-label-templates:shop-documents-test")));
  assert.equal(stored.barcode.orientation, "landscape");
  mkdirSync(artifactsDir, { recursive: true });
  await page.locator("#settings-doc-label-layouts").screenshot({ path: join(artifactsDir, "documents-label-layouts.png") });
});

test("the print preview shows the page at the roll's width in a frame that runs no scripts", async () => {
  await page.evaluate(() => {
    window.__pwned = false;
    window.__openPreview(
      '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><p>TKT-PREVIEW-1</p><script>parent.__pwned = true</script><img src="x" onerror="parent.__pwned = true"></body></html>',
    );
  });
  const frame = page.locator("[data-testid=print-preview-frame]");
  await page.waitForFunction(() => document.querySelector("[data-testid=print-preview-frame]")?.contentDocument?.body?.innerText.includes("TKT-PREVIEW-1"), null, {
    timeout: 20000,
  });
  assert.equal(await frame.evaluate((f) => f.clientWidth), 576, "an 80 mm roll previews 576 dots wide");
  assert.equal(await frame.getAttribute("sandbox"), "allow-same-origin allow-modals");
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__pwned), false, "nothing in the page ran");
  // The office layout: the content width of an A4 sheet.
  await page.getByRole("radio", { name: /Office/ }).check();
  await page.waitForFunction(() => document.querySelector("[data-testid=print-preview-frame]")?.clientWidth === Math.round((96 * 180) / 25.4), null, {
    timeout: 20000,
  });
  // Zoom stops at its limits.
  for (let i = 0; i < 40; i++) await page.getByRole("button", { name: "Zoom in" }).click();
  assert.equal(await page.getByRole("button", { name: "Reset zoom" }).textContent(), "500%");
  await page.getByRole("button", { name: "Close", exact: true }).click();
});

/** The text each page of a PDF written by jsPDF shows: the strings of its content stream, in order. */
function pdfPageTexts(pdf) {
  const objects = new Map([...pdf.matchAll(/(\d+) 0 obj\s*([\s\S]*?)endobj/g)].map((m) => [m[1], m[2]]));
  const pages = [...objects.values()].filter((o) => /\/Type \/Page\b/.test(o));
  return pages.map((o) => {
    const stream = objects.get(/\/Contents (\d+) 0 R/.exec(o)[1]);
    return [...stream.matchAll(/\(((?:\\.|[^\\)])*)\) Tj/g)].map((m) => m[1]).join("\n");
  });
}

test("a ticket three pages long carries its words on the page where each line is drawn", async () => {
  const lines = Array.from({ length: 150 }, (_, i) => `<p style="margin:0;font-size:14px">Line ${String(i).padStart(3, "0")} of the ticket</p>`);
  const html = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${lines.join("")}</body></html>`;
  const pdf = Buffer.from(await page.evaluate((h) => window.__pdf(h), html), "base64").toString("latin1");
  const texts = pdfPageTexts(pdf);
  assert.equal(texts.length, 3, "three pages");
  const numbers = texts.map((t) => [...t.matchAll(/Line (\d{3}) of the ticket/g)].map((m) => Number(m[1])));
  for (const [i, n] of numbers.entries()) assert.ok(n.length > 10, `page ${i + 1} carries its lines (${n.length})`);
  assert.deepEqual(numbers.flat(), lines.map((_, i) => i), "every line once, in order, page after page");
});

test("the label dialog holds back Print for data its format cannot encode, and offers it for what it can", async () => {
  await page.evaluate(() => window.__openLabels());
  const dialog = page.getByRole("dialog", { name: "Print Barcode Labels" });
  const print = dialog.getByTestId("barcode-label-print");
  const data = dialog.getByLabel("Barcode data");
  const format = dialog.getByLabel("Barcode format");
  for (const [value, code, printable] of [
    ["EAN13", "12345", false],
    ["EAN13", "5901234123457", true],
    ["MSI", "1234567", true],
    ["pharmacode", "1234", true],
    ["pharmacode", "ABC", false],
    ["CODE128", "3F2A9C1E-5B6", true],
  ]) {
    await format.selectOption(value);
    await data.fill(code);
    await page.waitForFunction(
      ([want]) => document.querySelector("[data-testid=barcode-label-print]")?.disabled === !want,
      [printable],
      { timeout: 20000 },
    );
    assert.equal(await print.isDisabled(), !printable, `${value} ${code}`);
  }
  // The preview is the bitmap the DP30P prints: 50 × 80 mm is 591 dots wide at 300 dpi.
  await page.waitForFunction(() => document.querySelector("[data-testid=barcode-label-preview]")?.naturalWidth === 591, null, { timeout: 20000 });
});
