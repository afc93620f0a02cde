import { describe, expect, it } from "vitest";
import type { ReceiptTemplateSection } from "../print/receiptTypes";
import { TICKET_SECTION_NAMES } from "../print/sectionNames";
import {
  addLineSection,
  commitNumber,
  fontFamilyChoice,
  moveSection,
  newSectionId,
  previewHtml,
  previewReceiptData,
  previewTicketData,
  removeSection,
  sectionName,
  receiptEditorSections,
  templateSetting,
  updateSection,
} from "./templateEditing";
import { settingsFormFromRow } from "./settingsForm";

const sec = (id: string, type: string, order: number, extra: Partial<ReceiptTemplateSection> = {}): ReceiptTemplateSection => ({
  id,
  type,
  enabled: true,
  order,
  ...extra,
});
const list = [sec("a", "shop_name", 0), sec("b", "spacer", 1), sec("c", "title", 2), sec("d", "custom_line", 3)];
const ids = (l: ReceiptTemplateSection[]) => l.map((s) => `${s.id}${s.order}`).join(" ");

describe("section list editing", () => {
  it.each([
    ["dragging the third section onto the first place", () => moveSection(list, "c", "a"), "c0 a1 b2 d3"],
    ["dragging the first onto the last", () => moveSection(list, "a", "d"), "b0 c1 d2 a3"],
    ["removing a blank line", () => removeSection(list, "b"), "a0 c1 d2"],
    ["removing a custom line", () => removeSection(list, "d"), "a0 b1 c2"],
    ["a shop name cannot be removed", () => removeSection(list, "a"), "a0 b1 c2 d3"],
    [
      "rows with equal orders are ordered by id and renumbered",
      () => moveSection([sec("y", "date", 1), sec("x", "staff", 1)], "x", "x"),
      "x0 y1",
    ],
  ])("%s", (_, run, expected) => {
    expect(ids(run())).toBe(expected);
  });

  it("gives a column slot row 1 when it has none and drops the row number for Own line", () => {
    const column = updateSection(list, "c", { rowSlot: "right" }).find((s) => s.id === "c");
    expect(column).toMatchObject({ rowSlot: "right", rowId: 1 });
    const own = updateSection([{ ...column!, rowId: 4 }], "c", { rowSlot: "full" })[0];
    expect(own.rowSlot).toBe("full");
    expect(own).not.toHaveProperty("rowId");
  });

  it("adds an enabled line at the end with a sec-type-time-random id", () => {
    const added = addLineSection(list, "separator");
    expect(added.at(-1)).toMatchObject({ type: "separator", enabled: true, order: 4 });
    expect(added.at(-1)!.id).toMatch(/^sec-separator-\d+-[0-9a-z]{4}$/);
    expect(newSectionId("spacer", 1700000000000, () => 0.5)).toBe("sec-spacer-1700000000000-iiii");
  });

  it("names a type without an editor name by its key", () => {
    expect(sectionName(TICKET_SECTION_NAMES, "device_imei")).toBe("Device IMEI");
    expect(sectionName(TICKET_SECTION_NAMES, "loyalty_points")).toBe("loyalty_points");
  });
});

describe("the stored template", () => {
  it("keeps an edited section list through the settings form, as a reload reads it", () => {
    const edited = moveSection(receiptEditorSections(null), "sec-title", "sec-logo");
    const form = settingsFormFromRow({ shop_id: "s1", receipt_template: templateSetting(edited) }, {});
    expect(receiptEditorSections(form.receipt_template).map((s) => s.id)).toEqual(edited.map((s) => s.id));
    expect(receiptEditorSections(form.receipt_template)[0].type).toBe("title");
  });
});

describe("number fields and fonts", () => {
  it.each([
    ["30", 8, 24, 12, 24],
    ["", 8, 24, 15, 15],
    ["abc", 0, 24, 4, 4],
    ["3", 8, 24, 12, 8],
    ["16", 8, 24, 12, 16],
  ])("leaving %j in %i–%i (fallback %i) gives %i", (text, min, max, fallback, expected) => {
    expect(commitNumber(text, min, max, fallback)).toBe(expected);
  });

  it.each([
    ["Courier New", "'Courier New', Courier, monospace"],
    ["Arial", "'Arial', sans-serif"],
    ["'Verdana', sans-serif", "'Verdana', sans-serif"],
    ["Comic Sans MS", "Comic Sans MS"],
    [undefined, "'Courier New', Courier, monospace"],
  ])("stored family %j shows as %j", (stored, shown) => {
    expect(fontFamilyChoice(stored)).toBe(shown);
  });
});

describe("preview samples", () => {
  it("shows the shop's receipt with the sample totals in its currency and the promo block", () => {
    const html = previewHtml(previewReceiptData({ shop_name: "Fix-It Corner", currency_code: "EUR", receipt_show_qr_code: true }));
    for (const text of [
      "Fix-It Corner",
      "RCP-TEST-001",
      "22/05/26 14:30",
      "€28.97",
      "€4.83",
      "SAVE10NEXT",
      "Thank you! Scan for 10% off your next visit.",
    ]) {
      expect(html).toContain(text);
    }
    expect(previewHtml(previewReceiptData({}))).toContain("Halvorine POS");
  });

  it("prints nothing for a stored section type that has no editor", () => {
    const stored = [sec("x", "loyalty_points", 0), sec("t", "title", 1)];
    const html = previewHtml(previewReceiptData({ receipt_template: stored }));
    expect(html).not.toContain("loyalty_points");
    expect(html).toContain("RECEIPT");
  });

  it("shows the sample repair on the ticket with the shop's terms, else the default warranty text", () => {
    const html = previewHtml(previewTicketData({ shop_name: "Fix-It Corner" }));
    for (const text of [
      "REPAIR TICKET",
      "RPR-TEST-001",
      "iPhone 14 Pro Screen",
      "Tempered Glass",
      "90-Day Warranty from collection date.",
    ]) {
      expect(html).toContain(text);
    }
    expect(previewHtml(previewTicketData({ repair_ticket_terms: "No refunds on water damage." }))).toContain("No refunds on water damage.");
  });
});
