import { describe, expect, it } from "vitest";
import { buildEscPosReceipt } from "../print/escPos";
import {
  buildReceiptDataFromTransaction,
  enrichReceiptDataWithQr,
  findByReceiptNumber,
  normalizeReceiptNumber,
  receiptEmailSubject,
  shouldOpenCashDrawer,
  staffLine,
  vatTotalLabel,
  type TransactionRow,
} from "./receiptData";

const settings = { shop_name: "Corner Fix", currency_code: "GBP", vat_rate: 20 };
const total = (rows: { label: string; value: string }[] | undefined, label: string) => rows?.find((r) => r.label === label)?.value;

describe("VAT wording", () => {
  it.each([
    [[{ price: 5 }, { price: 3, tax_included: true }], {}, "VAT @ 20% (included in prices)"],
    [[{ price: 5 }, { price: 3, tax_included: false }], {}, "VAT @ 20% (mixed inc/ex)"],
    [
      [
        { price: 5, tax_included: false },
        { price: -40, line_kind: "trade_in" },
      ],
      {},
      "VAT @ 20% (added to prices)",
    ],
    [[{ price: -40, line_kind: "trade_in" }], {}, "VAT @ 20%"],
    [[{ price: 5 }], { salesOnlySuffix: true }, "VAT @ 20% (sales)"],
  ])("labels %j %j", (lines, options, label) => {
    expect(vatTotalLabel(20, lines, options)).toBe(label);
  });
});

describe("receipts of stored transactions", () => {
  const sale: TransactionRow = {
    id: "t1",
    type: "sale",
    receipt_number: "rcp-240512-ab12",
    created_at: "2026-05-12T14:30:00Z",
    subtotal: 10,
    tax_amount: 1.67,
    total_amount: 10,
    items: [
      { name: "Case", qty: 1, unit_price: 6, line_total: 6 },
      { name: "Film", qty: 2, unit_price: 2, line_total: 4, tax_included: false },
    ],
    payment_method: "card",
    staff_name: "Sam Jones",
  };

  it("reprints a sale with a barcode value freed of hyphens and tax notes on mixed lines", () => {
    const data = buildReceiptDataFromTransaction(sale, { ...settings, receipt_staff_name_format: "first" });
    expect([data.title, data.ticketNumber, data.barcodeData]).toEqual(["RECEIPT", "rcp-240512-ab12", "RCP240512AB12"]);
    expect(data.items?.map((i) => i.taxNote)).toEqual(["inc VAT", "ex VAT"]);
    expect(data.lines).toContainEqual({ label: "Staff", value: "Sam" });
    expect(total(data.totals, "VAT @ 20% (mixed inc/ex)")).toBe("£1.67");
    expect(data.paymentMethod).toBe("Card");
    expect(data.date).toMatch(/^12 May 2026, \d\d:\d\d$/);
  });

  it("prints a cash refund's payout and total, and no payout for a card refund", () => {
    const refund: TransactionRow = {
      ...sale,
      type: "refund",
      subtotal: -12,
      tax_amount: -2,
      total_amount: -12,
      payment_method: "cash",
      notes: "Wrong colour — Refund for RCP-240512-AB12",
    };
    const cash = buildReceiptDataFromTransaction(refund, settings);
    expect(cash.title).toBe("REFUND RECEIPT");
    expect(cash.lines).toEqual(
      expect.arrayContaining([
        { label: "Original Receipt", value: "RCP-240512-AB12" },
        { label: "Paid to customer", value: "£12.00" },
      ]),
    );
    expect([total(cash.totals, "Refund Subtotal"), total(cash.totals, "TOTAL REFUND")]).toEqual(["£12.00", "£12.00"]);
    const card = buildReceiptDataFromTransaction({ ...refund, payment_method: "card", notes: null }, settings);
    expect(card.lines?.some((l) => l.label === "Paid to customer")).toBe(false);
    // The card was refunded, not paid with.
    expect([card.paymentLabel, card.paymentMethod]).toEqual(["Refund Method", "Card"]);
    expect(card.lines).toContainEqual({ label: "Type", value: "Manual refund (no original receipt)" });
  });

  it("prints an even exchange with no payment method and a zero total", () => {
    const exchange: TransactionRow = {
      ...sale,
      type: "exchange",
      subtotal: 0,
      tax_amount: 0,
      total_amount: 0,
      payment_method: "cash",
      payment_details: { exchange_original_receipt: "RCP-1", exchange_reason: "Size", exchange_return_total: 6, exchange_new_total: 6 },
      items: [
        { name: "Case", qty: 1, unit_price: -6, line_total: -6, line_kind: "exchange_return" },
        { name: "Case XL", qty: 1, unit_price: 6, line_total: 6 },
      ],
    };
    const data = buildReceiptDataFromTransaction(exchange, settings);
    expect(data.title).toBe("EXCHANGE RECEIPT");
    expect(data.paymentMethod).toBeUndefined();
    expect(data.items?.[0].name).toBe("RETURN: Case");
    expect(data.totals?.slice(-2)).toEqual([
      { label: "Balance", value: "Even exchange" },
      { label: "TOTAL", value: "£0.00" },
    ]);
    expect(data.lines).toEqual(expect.arrayContaining([{ label: "Reason", value: "Size" }]));
    expect(buildEscPosReceipt(data).length).toBeGreaterThan(0);
  });
});

describe("shared till receipt rules", () => {
  it.each([
    ["cash", undefined, null, true],
    ["card", undefined, null, false],
    ["mixed", undefined, { cash_amount: 5 }, true],
    ["mixed", undefined, { cash_amount: 0 }, false],
    ["terminal", '{"card":true}', null, true],
    ["bank", { transfer: true }, null, true],
    ["cash", "not json", null, true],
    ["voucher", { card: true }, null, true],
  ])("the drawer for %s with %j and %j opens: %s", (method, setting, details, opens) => {
    expect(shouldOpenCashDrawer(method, setting, details)).toBe(opens);
  });

  it("finds a sale by a typed receipt number, and says when several match", () => {
    const rows = [{ receipt_number: "RCP-240512-AB12" }, { receipt_number: "RCP-240513-CD34" }, { receipt_number: "rcp 240513 cd34" }];
    expect(normalizeReceiptNumber("#rcp-240512 ab12")).toBe("RCP240512AB12");
    expect(findByReceiptNumber(rows, "#rcp 240512-ab12")).toEqual({ kind: "one", match: rows[0] });
    expect(findByReceiptNumber(rows, "RCP240513CD34")).toEqual({ kind: "several", matches: [rows[1], rows[2]] });
    expect(findByReceiptNumber(rows, "  ")).toEqual({ kind: "none" });
  });

  it("fills the e-mail subject and the staff line", () => {
    expect(receiptEmailSubject("", { receiptNumber: "RCP-1" })).toBe("Receipt of purchase — RCP-1");
    expect(receiptEmailSubject(" {{shop_name}} receipt {{receipt_number}} ", { receiptNumber: "R", shopName: "Fix" })).toBe(
      "Fix receipt R",
    );
    expect(staffLine(null, {})).toEqual({ label: "Staff", value: "—" });
    expect(staffLine("Sam", { receipt_show_staff_name: false })).toBeNull();
  });
});

describe("receipt QR", () => {
  it("adds the shop's QR address, caption and image only when the shop prints one", async () => {
    const data = { title: "RECEIPT" };
    expect(await enrichReceiptDataWithQr(data, { receipt_qr_url: "https://example.com/r" })).toEqual(data);
    const withQr = await enrichReceiptDataWithQr(data, {
      receipt_show_qr_code: true,
      receipt_qr_url: "https://example.com/r",
      receipt_qr_message: "Review us",
    });
    expect(withQr).toMatchObject({ qrUrl: "https://example.com/r", qrMessage: "Review us" });
    expect(withQr.qrCodeDataUrl).toMatch(/^data:image\/png;base64,/);
  });
});
