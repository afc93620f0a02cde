import { beforeEach, describe, expect, it } from "vitest";
import { setPreferredLabelSize } from "./labelSizes";
import {
  buildLabelRasterContent,
  buildRepairLabelData,
  defaultLabelTemplates,
  getStoredLabelTemplates,
  labelFontSizeRange,
  labelGeometry,
  labelTemplatesKey,
  mergeLabelSections,
  DEFAULT_REPAIR_LABEL_SECTIONS,
} from "./labelTemplates";

const SHOP = "shop-1";
const store = (value: unknown) => localStorage.setItem(labelTemplatesKey(SHOP), JSON.stringify(value));

beforeEach(() => localStorage.clear());

describe("stored label layouts", () => {
  it("keeps a saved portrait repair layout portrait, enlarges receipt-sized type and aligns texts left", () => {
    setPreferredLabelSize({ key: "50x80", widthMm: 50, heightMm: 80, autoHeight: false });
    // The layout as it was saved when label type was receipt-sized: every text 12, the shop name centred.
    store({
      repair: {
        orientation: "portrait",
        sections: DEFAULT_REPAIR_LABEL_SECTIONS.map((s) => ({ ...s, fontSize: 12, align: s.type === "shop_name" ? "center" : s.align })),
      },
    });
    const { repair } = getStoredLabelTemplates(SHOP);
    expect(repair.orientation).toBe("portrait");
    const size = (type: string) => repair.sections.find((s) => s.type === type)!;
    expect(size("shop_name").fontSize).toBeGreaterThanOrEqual(30);
    expect(size("ticket_number").fontSize).toBeGreaterThanOrEqual(32);
    expect(size("shop_name").align).toBe("left");
    expect(size("barcode").align).toBe("center");
    expect(repair.sections.map((s) => s.order)).toEqual(repair.sections.map((_, i) => i));
    expect(repair.sections).toHaveLength(DEFAULT_REPAIR_LABEL_SECTIONS.length);
    // A layout saved without an orientation is a landscape sticker.
    store({ repair: { sections: [] } });
    expect(getStoredLabelTemplates(SHOP).repair.orientation).toBe("landscape");
  });

  it.each([
    ["nothing stored", null],
    ["unreadable JSON", "{not json"],
  ])("gives the defaults for %s", (_, raw) => {
    if (raw) localStorage.setItem(labelTemplatesKey(SHOP), raw);
    expect(getStoredLabelTemplates(SHOP)).toEqual(defaultLabelTemplates());
    expect(getStoredLabelTemplates(null)).toEqual(defaultLabelTemplates());
  });

  it("merges an empty stored list into copies of the defaults", () => {
    const defaults = defaultLabelTemplates().barcode.sections;
    const merged = mergeLabelSections([], defaults);
    expect(merged).toEqual(defaults);
    expect(merged[0]).not.toBe(defaults[0]);
  });
});

describe("label content", () => {
  const repair = {
    id: "3f2a9c1e-0000-4000-8000-000000000000",
    customer_first_name: "Jo",
    customer_last_name: "Bloggs",
    device_make: "Apple",
    device_model: "Apple iPhone 13",
    status: "in_progress",
    quoted_price: 0,
    final_price: 89.5,
  };

  it("takes the ticket from the id when there is none, prints the number once as the barcode caption, and names the device once", () => {
    const data = buildRepairLabelData(repair, { shopName: "Fix It" });
    expect(data).toMatchObject({ ticketNumber: "3F2A9C1E", barcodeData: "3F2A9C1E", customerName: "Jo Bloggs", finalPrice: "£89.50" });
    expect(data.quotedPrice).toBeUndefined();
    expect(data.repairStatus).toBe("in progress");
    const content = buildLabelRasterContent(defaultLabelTemplates().repair, data);
    const texts = content.items!.flatMap((i) => (i.kind === "text" ? [i.text] : []));
    expect(texts).toContain("Apple iPhone 13");
    expect(texts).not.toContain("3F2A9C1E");
    expect(content.items!.find((i) => i.kind === "barcode")).toEqual({
      kind: "barcode",
      barcodeData: "3F2A9C1E",
      showText: false,
      captionText: "3F2A9C1E",
    });
  });

  it.each([
    ["Apple", "Apple iPhone 13", "Apple iPhone 13"],
    ["Samsung", "Galaxy S21", "Samsung Galaxy S21"],
    ["", "Pixel 8", "Pixel 8"],
    ["Nokia", "", "Nokia"],
  ])("make %j and model %j show as %j", (make, model, shown) => {
    const content = buildLabelRasterContent(
      { orientation: "landscape", sections: [{ id: "d", type: "device", enabled: true, order: 0 }] },
      { deviceMake: make, deviceModel: model },
    );
    expect(content.items).toEqual([
      { kind: "text", text: shown, fontSize: 10, bold: false, align: "left", rowSlot: "full", section: "device" },
    ]);
  });

  it("prefixes the product label's fields and keeps a column's row id", () => {
    const content = buildLabelRasterContent(
      {
        orientation: "portrait",
        sections: [
          { id: "s", type: "sku", enabled: true, order: 0, rowSlot: "left", rowId: 1 },
          { id: "p", type: "price", enabled: true, order: 1, rowSlot: "right", rowId: 1 },
          { id: "x", type: "separator", enabled: true, order: 2 },
          { id: "n", type: "product_name", enabled: false, order: 3 },
        ],
      },
      { sku: "SCR-1", price: "£9.99", productName: "Screen" },
    );
    expect(content.items).toEqual([
      { kind: "text", text: "SKU: SCR-1", fontSize: 10, bold: false, align: "left", rowSlot: "left", section: "sku", rowId: 1 },
      { kind: "text", text: "£9.99", fontSize: 10, bold: false, align: "left", rowSlot: "right", section: "price", rowId: 1 },
      { kind: "text", text: "---" },
    ]);
  });
});

describe("label geometry", () => {
  it.each([
    [50, 30, "portrait", 300, [591, 354, 591, 354]],
    [50, 30, "landscape", 300, [591, 354, 354, 591]],
    [50, 80, "landscape", 300, [591, 945, 945, 591]],
    [1, 1, "portrait", 203, [8, 8, 8, 8]],
  ] as const)("%i × %i mm %s at %i dpi", (w, h, o, dpi, [pw, ph, dw, dh]) => {
    expect(labelGeometry(w, h, o, dpi)).toEqual({
      widthPx: pw,
      heightPx: ph,
      drawingWidth: dw,
      drawingHeight: dh,
      landscape: o === "landscape",
    });
  });

  it.each([
    // The editor offers nothing below the size the renderer draws at: 0.055 × 945 on a tall label, the base size on a short one.
    [50, 80, "portrait", 52],
    [50, 80, "landscape", 42],
    [30, 15, "portrait", 28],
  ] as const)("the editor's smallest size of a %i × %i mm %s label is %i, the size it prints at", (w, h, o, min) => {
    expect(labelFontSizeRange(w, h, o, 300).min).toBe(min);
  });
});
