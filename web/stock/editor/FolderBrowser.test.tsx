import { fireEvent, render, screen, within } from "@testing-library/react";
import type { Tile } from "../catalogue";
import { WedgeReader } from "./barcodeWedge";
import { FolderBrowser } from "./FolderBrowser";
import { treeView } from "./folderTree";

const t = (id: string, name: string, parent: string | null, extra: Partial<Tile> = {}): Tile =>
  ({ id, shop_id: "s", parent_id: parent, type: "folder", name, price: null, sort_order: 0, ...extra }) as Tile;

const tiles = [
  t("phones", "Phones", null, { sort_order: 2 }),
  t("cases", "Cases", null, { sort_order: 1 }),
  t("apple", "Apple", "phones"),
  t("old", "Old", "phones", { is_active: false }),
  t("hidden", "Clearance", null, { sort_order: 1, is_hidden: true }),
  t("clip", "Clip", "cases", { type: "item", price: 2, barcode: "5012" }),
];

describe("folder tree", () => {
  it("orders by sort order then name, leaves out removed tiles and the excluded subtree", () => {
    const view = treeView(tiles, { allowItems: true, excludeSubtreeId: "phones" });
    expect(view.entries(null).map((x) => x.id)).toEqual(["cases", "hidden"]);
    expect(view.list("").map((r) => r.path)).toEqual(["Cases", "Cases > Clip", "Clearance"]);
    expect(view.list("5012").map((r) => r.tile.id)).toEqual(["clip"]);
    expect(
      treeView(tiles, {})
        .entries("phones")
        .map((x) => x.id),
    ).toEqual(["apple"]);
  });
});

describe("FolderBrowser", () => {
  it("opens folders from the grid, selects them, and offers the top level", () => {
    const onSelect = vi.fn();
    render(<FolderBrowser tiles={tiles} onSelect={onSelect} allowTopLevel disabledIds={["cases"]} />);
    const grid = screen.getByTestId("folder-browser");
    expect(within(grid).getByText("Hidden on POS")).toBeInTheDocument();
    const cases = screen.getByText("Cases").closest("li")!;
    expect(within(cases).getByRole("button", { name: "Select" })).toBeDisabled();
    fireEvent.click(within(screen.getByText("Phones").closest("li")!).getByRole("button", { name: "Open" }));
    expect(screen.getByText("Apple")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Select this folder" }));
    fireEvent.click(screen.getByRole("button", { name: "Use Top Level" }));
    expect(onSelect.mock.calls).toEqual([
      [{ id: "phones", name: "Phones", type: "folder" }],
      [{ id: null, name: "Top Level", type: "top" }],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Categories" }));
    expect(screen.queryByText("Apple")).toBeNull();
  });
});

describe("WedgeReader", () => {
  it("takes a fast burst ending in Enter as a scan, and a person's typing as nothing", () => {
    const reader = new WedgeReader();
    const feed = (keys: string[], gap: number, from = 1000) => keys.map((k, i) => reader.key(k, from + i * gap)).filter(Boolean);
    expect(feed([..."50123456", "Enter"], 10)).toEqual(["50123456"]);
    expect(feed([..."5012", "Enter"], 200, 5000)).toEqual([]);
    expect(feed([..."12", "Enter"], 5, 9000)).toEqual([]);
  });
});
