import { describe, expect, it } from "vitest";
import { buildEscPosReceipt } from "./escPos";
import { buildReceiptFromTemplate, buildReceiptTemplateHtml } from "./receiptHtml";
import { layoutTemplateReceipt } from "./receiptLayout";
import {
  DEFAULT_RECEIPT_SECTIONS,
  DEFAULT_TICKET_SECTIONS,
  buildTestPrintData,
  buildTestReceiptData,
  ensureBarcodeSection,
  normalizeReceiptSections,
  placePromoSection,
  templateDataFromReceiptData,
  templateLayoutFromReceiptData,
} from "./receiptTemplates";
import type { ReceiptData, ReceiptTemplateSection } from "./receiptTypes";

const sec = (id: string, type: string, order: number, extra: Partial<ReceiptTemplateSection> = {}): ReceiptTemplateSection => ({
  id,
  type,
  order,
  enabled: true,
  ...extra,
});

describe("normalising a stored template", () => {
  it("adds each missing default section once, after the highest order", () => {
    const stored = DEFAULT_RECEIPT_SECTIONS.filter((s) => s.type !== "custom_header").map((s, i) => ({ ...s, order: i }));
    const out = normalizeReceiptSections(stored);
    const added = out.filter((s) => s.type === "custom_header");
    expect(added).toHaveLength(1);
    expect(added[0].order).toBe(stored.length);
  });

  it("renumbers shared orders in order-then-id sequence and keeps unique ones, fractions included", () => {
    const full = DEFAULT_RECEIPT_SECTIONS.map((s) => ({ ...s }));
    const shared = normalizeReceiptSections(full);
    expect(shared.map((s) => s.order)).toEqual(shared.map((_s, i) => i));
    expect(shared.findIndex((s) => s.id === "sec-custom_header")).toBeLessThan(shared.findIndex((s) => s.id === "sec-sep1"));
    const unique = full.map((s) => (s.id === "sec-sep1" ? { ...s, order: 8.5 } : s));
    expect(normalizeReceiptSections(unique).map((s) => s.order)).toEqual(unique.map((s) => s.order));
  });

  it.each([
    ["only title and shop name bold: every default-bold section becomes bold", ["title", "shop_name"], true],
    ["another bold section: left as stored", ["title", "footer"], false],
    ["no bold section: left as stored", [], false],
  ] as const)("%s", (_name, boldTypes, upgraded) => {
    const stored = DEFAULT_RECEIPT_SECTIONS.map((s, i) => ({ ...s, order: i, bold: (boldTypes as readonly string[]).includes(s.type) }));
    const out = normalizeReceiptSections(stored);
    expect(out.find((s) => s.type === "totals")!.bold).toBe(upgraded);
    expect(out.find((s) => s.type === "shop_address")!.bold).toBe(false);
  });
});

describe("automatic sections", () => {
  it.each([
    [
      "after the promo when it follows the footer",
      [sec("f", "footer", 20), sec("cf", "custom_footer", 21), sec("q", "qr_code", 22), sec("p", "promo_code", 23)],
      23.1,
    ],
    ["before a QR that follows the footer", [sec("f", "footer", 20), sec("q", "qr_code", 22)], 20.3],
    ["at the end without a footer", [sec("t", "title", 3)], 4],
  ])("places the document barcode %s", (_name, list, order) => {
    const added = ensureBarcodeSection(list).find((s) => s.id === "sec-barcode-auto");
    expect(added?.order).toBeCloseTo(order, 6);
  });

  it.each([
    ["before_items", ["title", "promo_code", "items_table", "totals", "footer"]],
    ["after_items", ["title", "items_table", "promo_code", "totals", "footer"]],
    [undefined, ["title", "items_table", "totals", "promo_code", "footer"]],
    ["after_footer", ["title", "items_table", "totals", "footer", "promo_code"]],
  ])("places the promo block %s", (position, types) => {
    const list = [sec("t", "title", 0), sec("i", "items_table", 1), sec("s", "totals", 2), sec("f", "footer", 3)];
    const out = placePromoSection(list, position);
    expect(out.map((s) => s.type)).toEqual(types);
    expect(out.map((s) => s.order)).toEqual([0, 1, 2, 3, 4]);
  });
});

const base: ReceiptData = { title: "RECEIPT", shopName: "Corner Fix", ticketNumber: "RCP-1" };
const html = (data: ReceiptData) => buildReceiptTemplateHtml(data);

describe("buildReceiptFromTemplate", () => {
  it("adds no barcode, QR or promo to a repair ticket", () => {
    const ticket = html({
      ...base,
      title: "REPAIR TICKET",
      barcodeData: "TKT-1",
      promoCodeData: { code: "TEN" },
      qrCodeDataUrl: "data:image/png;base64,AAAA",
      config: { sections: DEFAULT_TICKET_SECTIONS.map((s) => ({ ...s })) },
    });
    expect(ticket).not.toContain('data-section="barcode"');
    expect(ticket).not.toContain('data-section="promo_code"');
    expect(ticket).not.toContain('data-section="qr_code"');
  });

  it("prints the number as a barcode block only when no enabled barcode section does", () => {
    const withSection = html({ ...base, barcodeData: "RCP-1" });
    expect(withSection.match(/class="rc-barcode"/g)).toHaveLength(1);
    expect(withSection).not.toContain('data-section="ticket_number"');
    const sections = DEFAULT_RECEIPT_SECTIONS.map((s) => (s.type === "barcode" ? { ...s, enabled: false } : { ...s }));
    const withoutSection = html({ ...base, barcodeData: "RCP-1", config: { sections } });
    expect(withoutSection).toMatch(/data-section="ticket_number"[^>]*>.*class="rc-barcode"/);
  });

  it.each([
    [{}, "12/05/2026, 14:30", ["Date: 12/05/2026", "Time: 14:30"]],
    [{ receiptDateTimeSameLine: true, receiptShowDateTimeLabels: false }, "12/05/2026, 14:30", ["12/05/2026 14:30"]],
    [{}, "12/05/2026", ["Date: 12/05/2026"]],
  ])("prints the date %j of %s", (config, date, lines) => {
    const doc = new DOMParser().parseFromString(html({ ...base, date, config }), "text/html");
    const block = doc.querySelector('[data-section="date"]')!;
    expect(Array.from(block.children).map((c) => c.textContent)).toEqual(lines);
  });

  it.each([
    [
      {
        paymentMethod: "split",
        splitParts: [
          { label: "Cash", amount: 10 },
          { label: "Card", amount: 5.5 },
        ],
      },
      ["Cash: £10.00", "Card: £5.50"],
    ],
    [{ paymentMethod: "card" }, ["Paid: Card"]],
    [{ paymentMethod: "mixed", mixedCash: 0, mixedCard: 4 }, ["Card: £4.00"]],
  ])("prints the payment %j", (fields, lines) => {
    const doc = new DOMParser().parseFromString(html({ ...base, ...fields }), "text/html");
    const block = doc.querySelector('[data-section="payment_method"]')!;
    expect(Array.from(block.children).map((c) => c.textContent)).toEqual(lines);
  });

  it("fills custom-line placeholders and skips lines left empty without a label", () => {
    const page = html({
      ...base,
      config: {
        customLines: [
          { content: "Served {{staff_name}}", order: 1 },
          { content: "{{customer_name}}", order: 2 },
          { content: "{{shop_name}}", label: "Shop", order: 3 },
        ],
      },
    });
    const doc = new DOMParser().parseFromString(page, "text/html");
    expect(Array.from(doc.querySelectorAll(".rc-custom")).map((c) => c.textContent)).toEqual(["Served ", "Shop: Corner Fix"]);
  });

  it.each([
    ["80mm", true, "11.6px"],
    ["80mm", false, "7.6px"],
    ["58mm", true, "7px"],
  ] as const)("gives a %s thermal page (nudge %s) a left padding of %s", (width, nudge, left) => {
    const data = { ...base, width };
    const page = buildReceiptFromTemplate(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data), {
      applyThermalSideNudge: nudge,
    });
    expect(page).toMatch(new RegExp(`body \\{[^}]*padding: [\\d.]+px [\\d.]+px [\\d.]+px ${left.replace(".", "\\.")};`));
  });

  it("prints a deposit that equals the amount paid once", () => {
    const sections = DEFAULT_TICKET_SECTIONS.map((s) => ({ ...s }));
    const page = html({ ...base, depositAmount: 20, amountPaid: 20, quotedPrice: 50, config: { sections } });
    expect(page).toContain("Deposit paid: £20.00");
    expect(page).not.toContain("Amount paid:");
    expect(page).toContain("Balance due: £30.00");
  });

  it("escapes shop and item text and drops image addresses that are not images", () => {
    const page = html({
      ...base,
      shopName: '<img src=x onerror="alert(1)">',
      items: [{ name: '"><script>x()</script>', qty: 1, price: 1 }],
      logoUrl: "javascript:alert(1)",
      config: { receiptShowLogo: true, sections: DEFAULT_RECEIPT_SECTIONS.map((s) => ({ ...s, enabled: true })) },
    });
    const doc = new DOMParser().parseFromString(page, "text/html");
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    expect(doc.querySelectorAll("img")).toHaveLength(0);
    expect(doc.body.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(doc.body.textContent).toContain("<script>x()</script>");
  });
});

describe("buildTestReceiptData", () => {
  it("fills the sample from the shop's settings", () => {
    const data = buildTestReceiptData({
      currency_code: "EUR",
      shop_name: "Fixit",
      receipt_staff_name_format: "first",
      receipt_show_change_due: false,
      thermal_printer_width: "58mm",
    });
    expect(data.currencySymbol).toBe("€");
    expect(data.shopName).toBe("Fixit");
    expect(data.lines).toEqual([{ label: "Staff", value: "Alex" }]);
    expect(data.totals?.at(-1)).toEqual({ label: "TOTAL", value: "€34.76" });
    expect([data.cashReceived, data.changeDue, data.width, data.paymentMethod]).toEqual([undefined, undefined, "58mm", "Cash"]);
  });

  it("marks the printer test plainly as a test on every medium", () => {
    const data = buildTestPrintData({ shop_name: "Fixit" });
    const canvas = layoutTemplateReceipt(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data));
    const media = {
      escPos: Buffer.from(buildEscPosReceipt(data)).toString("latin1"),
      canvas: canvas.blocks.flatMap((b) => (b.content.kind === "text" ? b.content.lines : [])).join("\n"),
    };
    for (const text of Object.values(media)) {
      expect(text).toContain("TEST PRINT");
      expect(text).toContain("no sale was made");
      expect(text).not.toMatch(/^RECEIPT$/m);
    }
  });
});
