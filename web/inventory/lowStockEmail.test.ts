import type { StockItem } from "../stock/catalogue";
import { lowStockEmail, lowStockLines, lowStockRecipients } from "./lowStockEmail";

const item = (name: string, level: number, supplier: string | null, metadata: Record<string, unknown> = {}): StockItem => ({
  id: name,
  shop_id: "s",
  item_name: name,
  barcode: null,
  category: null,
  cost_price: 0,
  retail_price: 0,
  stock_level: level,
  low_stock_threshold: 5,
  supplier_name: supplier,
  custom_metadata: { stock_tracking: "counted", ...metadata },
});

describe("the low-stock e-mail", () => {
  it("lists items to order first by supplier and name, then those on order, with every text escaped", () => {
    const lines = lowStockLines([
      item("Zed", 1, "B Ltd"),
      item("<b>Glass</b>", 2, "A & Co"),
      item("Case", 0, null, { reorder: { on_order: true, ordered_qty: 6 } }),
      item("Plenty", 9, "A & Co"),
      item("Dropped", 4, "C", { reorder_dismissed: true }),
    ]);
    expect(lines.map((l) => l.name)).toEqual(["<b>Glass</b>", "Zed", "Dropped", "Case"]);
    const { subject, html } = lowStockEmail(lines, "Fix & Go");
    expect(subject).toBe("Low stock — 3 items to order (Fix & Go)");
    expect(html).toContain("&lt;b&gt;Glass&lt;/b&gt;");
    expect(html).toContain("A &amp; Co");
    expect(html).toContain("6 on order");
    expect(html).not.toContain("<b>Glass</b>");
    expect(lowStockEmail(lines.slice(3), "").subject).toBe("Low stock update — 1 on order");
  });

  it("takes each address once from the setting, whatever its case", () => {
    expect(lowStockRecipients("Boss <boss@shop.test>; BOSS@shop.test, stock@shop.test")).toBe("boss@shop.test, stock@shop.test");
    expect(lowStockRecipients("")).toBe("");
  });
});
