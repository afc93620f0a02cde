import { describe, expect, it } from "vitest";
import { clampQuantity, defaultBarcodeData, stockLabelSheetHtml, stockLabelZpl } from "./barcodeLabels";

const shape = { name: "Screen", sku: "ABCD1234", price: "£9.99", data: "123456", format: "CODE128", widthMm: 50, heightMm: 25, scale: 1 };
const all = { productName: true, sku: true, price: true, barcodeText: true };

describe("stock barcode labels", () => {
  it("starts one 50 × 25 mm ZPL label with its width and length in dots, and repeats it per label", () => {
    const zpl = stockLabelZpl(shape, all, 2);
    expect(zpl.split("\n").slice(0, 4)).toEqual(["^XA", "^PW400", "^LL200", "^CI28"]);
    expect(zpl.match(/\^XZ\n/g)).toHaveLength(2);
    expect(zpl).toContain("^FO10,10^A0N,20,20^FH^FDScreen^FS\n");
  });

  it.each([
    ["a caret", "Cable ^XZ", "Cable _5EXZ"],
    ["a tilde", "Kit ~JA", "Kit _7EJA"],
    ["the escape character itself", "A_B", "A_5FB"],
    ["line breaks, which would end the field's line", "Case\r\nblue\nXL", "Case blue XL"],
  ])("hex-escapes or folds %s in a field, so a name cannot end the label or run a command", (_, name, field) => {
    const zpl = stockLabelZpl({ ...shape, name }, all, 1);
    expect(zpl).toContain(`^FH^FD${field}^FS`);
    expect(zpl.match(/\^XZ/g)).toHaveLength(1);
  });

  it("escapes every text on the printed sheet", () => {
    const html = stockLabelSheetHtml({ ...shape, name: "<script>x</script>", price: "<b>1</b>" }, all, 3);
    expect(html).not.toContain("<script>");
    expect(html).toContain("&lt;script&gt;x&lt;/script&gt;");
    expect(html.match(/class="label"/g)).toHaveLength(3);
  });

  it.each([
    [0, 1],
    [1000, 999],
    [Number.NaN, 1],
    [12, 12],
  ])("keeps a quantity of %s at %s", (typed, kept) => expect(clampQuantity(typed)).toBe(kept));

  it("offers the item's barcode, else the first 12 characters of its id in upper case", () => {
    expect(defaultBarcodeData({ id: "3f2a9c1e-5b6d-4000-8000-000000000000", barcode: "" })).toBe("3F2A9C1E-5B6");
    expect(defaultBarcodeData({ id: "x", barcode: "501234" })).toBe("501234");
  });
});
