import { describe, expect, it } from "vitest";
import { buildEscPosReceipt } from "./escPos";
import { buildReceiptTemplateHtml } from "./receiptHtml";
import { layoutTemplateReceipt } from "./receiptLayout";
import { buildReceiptTextLines } from "./receiptPlainText";
import { DEFAULT_RECEIPT_SECTIONS, templateDataFromReceiptData, templateLayoutFromReceiptData } from "./receiptTemplates";
import type { ReceiptConfig, ReceiptData } from "./receiptTypes";

const headerSections = DEFAULT_RECEIPT_SECTIONS.map((s) => ({ ...s, enabled: s.type !== "logo" }));

const receipt = (config: ReceiptConfig): ReceiptData => ({
  title: "RECEIPT",
  shopName: "Corner Fix",
  shopEmail: "hello@cornerfix.example",
  vatNumber: "GB123456789",
  config: { sections: headerSections, ...config },
});

/** Which of the shop e-mail and VAT number each renderer prints for one receipt. */
function printedBy(data: ReceiptData) {
  const has = (text: string) => ({ email: text.includes("hello@cornerfix.example"), vat: text.includes("VAT: GB123456789") });
  const canvas = layoutTemplateReceipt(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data));
  return {
    escPos: has(Buffer.from(buildEscPosReceipt(data)).toString("latin1")),
    text: has(buildReceiptTextLines(data).join("\n")),
    html: has(buildReceiptTemplateHtml(data)),
    a4: has(buildReceiptTemplateHtml(data, { layout: "document", paperSize: "A4" })),
    canvas: has(canvas.blocks.flatMap((b) => (b.content.kind === "text" ? b.content.lines : [])).join("\n")),
  };
}

describe("the receipt layout pass", () => {
  it.each([
    ["not set", {}, false],
    ["off", { showShopEmail: false, showVatNumber: false }, false],
    ["on", { showShopEmail: true, showVatNumber: true }, true],
  ])("prints the shop e-mail and VAT number the same way on every medium when the flags are %s", (_name, config, shown) => {
    const all = { email: shown, vat: shown };
    expect(printedBy(receipt(config))).toEqual({ escPos: all, text: all, html: all, a4: all, canvas: all });
  });

  it("fills every placeholder of a custom line and keeps a labelled line whose text is empty", () => {
    const data: ReceiptData = {
      title: "REPAIR TICKET",
      bookedBy: "Sam",
      config: {
        customLines: [
          { content: "Booked by {{booked_by}}", order: 1 },
          { content: "{{ready_by}}", label: "Ready by", order: 2 },
          { content: "{{collected_by}}", order: 3 },
        ],
      },
    };
    const { customLines } = layoutTemplateReceipt(templateDataFromReceiptData(data), templateLayoutFromReceiptData(data));
    expect(customLines.map(({ label, text }) => [label, text])).toEqual([
      [undefined, "Booked by Sam"],
      ["Ready by", ""],
    ]);
  });

  it("prints a refund's original receipt, reason and refund method on every medium", () => {
    const refund: ReceiptData = {
      title: "REFUND RECEIPT",
      lines: [
        { label: "Original Receipt", value: "RCP-261215-ab12" },
        { label: "Reason", value: "Wrong size" },
        { label: "Staff", value: "Mia Berg" },
      ],
      paymentMethod: "Card",
      paymentLabel: "Refund Method",
    };
    const canvas = layoutTemplateReceipt(templateDataFromReceiptData(refund), templateLayoutFromReceiptData(refund));
    const media = {
      escPos: Buffer.from(buildEscPosReceipt(refund)).toString("latin1"),
      text: buildReceiptTextLines(refund).join("\n"),
      html: buildReceiptTemplateHtml(refund),
      canvas: canvas.blocks.flatMap((b) => (b.content.kind === "text" ? b.content.lines : [])).join("\n"),
    };
    for (const [medium, text] of Object.entries(media)) {
      for (const wanted of ["Original Receipt: RCP-261215-ab12", "Reason: Wrong size", "Staff: Mia Berg", "Refund Method: Card"]) {
        expect(text, `${medium}: ${wanted}`).toContain(wanted);
      }
      expect(text, medium).not.toContain("Paid: Card");
    }
  });
});
