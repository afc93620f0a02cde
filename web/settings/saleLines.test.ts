import {
  isRepairCategoryName,
  moveTileBefore,
  parseLineName,
  paymentMethodBreakdown,
  repairCategoryPath,
  resolveLineCategoryPath,
  tileFullPathWithDetail,
  tileLabel,
  type Tile,
} from "./saleLines";

const tiles: Tile[] = [
  { id: "t-root", name: "Screens", parent_id: null, sort_order: 0 },
  { id: "t-apple", name: "Apple", parent_id: "t-root", sort_order: 0 },
  { id: "t-ip14", name: "iPhone 14", parent_id: "t-apple", sort_order: 1 },
  { id: "t-ip13", name: "iPhone 13", parent_id: "t-apple", sort_order: 0 },
];
const categories = ["Screens", "Accessories", "Repair"];

describe("sale-line category rules", () => {
  it.each([
    ["Screens > Apple — OLED", { folders: ["Screens", "Apple"], productDetail: "OLED" }],
    ["Case – Blue – XL", { folders: ["Case"], productDetail: "Blue — XL" }],
    ["Charger", { folders: [], productDetail: "Charger" }],
    ["A › B › C", { folders: ["A", "B"], productDetail: "C" }],
    ["", { folders: [], productDetail: "" }],
  ])("parses %j", (name, parsed) => expect(parseLineName(name)).toEqual(parsed));

  it.each([
    [{ lineName: "Trade in iPhone" }, "Trade-In", null],
    [{ lineName: "Anything", catalogServiceId: "t-ip14" }, "Screens", "Apple › iPhone 14"],
    [{ lineName: "Products > accessory > Glass" }, "Accessories", null],
    [{ lineName: "Widget", lineId: "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa-2" }, "Accessories", "Widget"],
    [{ lineName: "Widget" }, "Uncategorised", "Widget"],
  ])("places %j under %s / %s", (line, root, sub) => {
    const stock = { "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa": { category: "accessory" } };
    const path = resolveLineCategoryPath(line, stock, tiles, categories);
    expect([path.root, path.sub]).toEqual([root, sub]);
  });

  it("files repair lines under the repair category", () => {
    expect(repairCategoryPath({ root: "Screens", sub: "Apple", pathKey: "" }, categories, tiles).sub).toBe("Screens › Apple");
    expect(repairCategoryPath({ root: "Uncategorised", sub: null, pathKey: "" }, categories, tiles)).toMatchObject({
      root: "Repair",
      sub: null,
    });
    expect(isRepairCategoryName("Repair - Screens")).toBe(true);
    expect(isRepairCategoryName("Parts")).toBe(false);
  });

  it("walks and reorders tiles", () => {
    expect(tileLabel("t-ip14", tiles, "iPhone 14")).toBe("Screens › Apple — iPhone 14");
    expect(tileFullPathWithDetail("t-ip14", tiles, "OLED")).toBe("Screens > Apple > iPhone 14 > OLED");
    const moved = moveTileBefore(tiles, "t-ip14", "t-ip13");
    expect(moved.find((t) => t.id === "t-ip14")!.sort_order).toBe(0);
    expect(moved.find((t) => t.id === "t-ip13")!.sort_order).toBe(1);
    expect(moveTileBefore(tiles, "t-ip14", "t-root")).toBe(tiles);
  });

  it("breaks sales down by payment method", () => {
    const out = paymentMethodBreakdown([
      { payment_method: "cash", total: 10 },
      { payment_method: "terminal", total: 5 },
      {
        payment_method: "mixed",
        total: 30,
        splits: [
          { method: "card", amount: 20 },
          { method: "cash", amount: 10 },
        ],
      },
      { payment_method: "mixed", total: 12, cash_amount: 5, card_amount: 5 },
      { payment_method: "warranty", total: 99, is_warranty_claim: true },
    ]);
    expect(out.map((e) => [e.method, e.amount, e.transactionCount])).toEqual([
      ["cash", 25, 3],
      ["card", 30, 3],
      ["mixed", 2, 1],
    ]);
  });
});
