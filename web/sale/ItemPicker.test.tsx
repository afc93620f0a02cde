import "fake-indexeddb/auto";
import { fireEvent, render, screen } from "@testing-library/react";
import { db, seedTable } from "../data/testing/storage";
import { ItemPicker } from "./ItemPicker";

const SHOP = "shop-a";

beforeEach(async () => {
  await Promise.all([db.inventory.clear(), db.posServices.clear(), db.inventoryPosServices.clear()]);
  await seedTable("posServices").bulkPut([
    { id: "f1", shop_id: SHOP, parent_id: null, type: "folder", name: "Repairs", price: null, sort_order: 0 },
    { id: "t1", shop_id: SHOP, parent_id: "f1", type: "item", name: "Battery", price: 40, sort_order: 0 },
  ]);
  await seedTable("inventory").bulkPut([
    {
      id: "a",
      shop_id: SHOP,
      item_name: "Battery A",
      barcode: "111",
      category: "Parts",
      cost_price: 5,
      retail_price: 30,
      stock_level: 2,
      pos_service_id: "t1",
    },
    { id: "b", shop_id: SHOP, item_name: "Battery B", barcode: null, category: "Parts", cost_price: 5, retail_price: 35, stock_level: 1 },
  ]);
  await seedTable("inventoryPosServices").put({ id: "l1", shop_id: SHOP, inventory_id: "b", pos_service_id: "t1" });
});

describe("the item picker", () => {
  it("opens a tile linked to two items as a list with both and an open-price entry", async () => {
    const onSelectItem = vi.fn();
    const onSelectService = vi.fn();
    render(
      <ItemPicker
        open
        shopId={SHOP}
        itemKind="repair"
        onClose={() => undefined}
        onSelectItem={onSelectItem}
        onSelectService={onSelectService}
      />,
    );
    expect(screen.getByText("Add repair work / parts")).toBeTruthy();
    fireEvent.click(await screen.findByText("Repairs"));
    fireEvent.click(await screen.findByText("Battery"));
    expect(screen.getByText("Battery A")).toBeTruthy();
    expect(screen.getByText("No barcode")).toBeTruthy();
    fireEvent.click(screen.getByText("Open price"));
    expect(onSelectService).toHaveBeenCalledWith(expect.objectContaining({ id: "t1" }), {
      displayName: "Repairs — Battery",
      category: "Repairs",
      itemKind: "repair",
    });
    fireEvent.click(screen.getByText("Battery A"));
    expect(onSelectItem).toHaveBeenCalledWith(
      expect.objectContaining({ id: "a" }),
      expect.objectContaining({ forcePriceEntry: true, listPrice: 30, itemKind: "repair" }),
    );
  });
});
