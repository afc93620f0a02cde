import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { db } from "../../data/testing/storage";
import type { Tile } from "../catalogue";
import { ProductEditor, type ProductEditorProps } from "./ProductEditor";
import * as saves from "./productSave";

vi.mock("../catalogue", async (original) => ({
  ...(await original<typeof import("../catalogue")>()),
  refreshTilesFromServer: vi.fn().mockResolvedValue(undefined),
}));

const folder: Tile = { id: "f1", shop_id: "s", parent_id: null, type: "folder", name: "Cables", price: null, sort_order: 0 };

function open(patch: Partial<ProductEditorProps> = {}) {
  const props: ProductEditorProps = {
    shopId: "s",
    currentFolderId: "f1",
    tiles: [folder],
    categories: [],
    conditions: [],
    onClose: vi.fn(),
    ui: { confirm: vi.fn().mockReturnValue(true), alert: vi.fn() },
    ...patch,
  };
  render(<ProductEditor {...props} />);
  return props;
}

afterEach(() => vi.restoreAllMocks());

describe("ProductEditor", () => {
  it("adds a product from the open folder and hands it to the till", async () => {
    const item = { id: "i1", item_name: "Cable" };
    const save = vi
      .spyOn(saves, "saveNewProduct")
      // Only the columns the till reads of the new item.
      .mockResolvedValue({ status: "created", item: item as never, tile: folder, tiles: [folder] });
    const props = open({ onProductCreated: vi.fn() });
    expect(screen.getByRole("dialog", { name: "Quick Add" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: /Category \/ Service/ })).toBeInTheDocument();
    expect(screen.getByText("Cables")).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText("Product name *"), { target: { value: "Cable" } });
    fireEvent.change(screen.getByLabelText("Category *"), { target: { value: "accessory" } });
    fireEvent.change(screen.getByLabelText("Condition *"), { target: { value: "New" } });
    const retail = screen.getByLabelText("Retail price (incl. VAT)");
    // A third decimal stays as typed, says why, and holds the save back until it is mended.
    fireEvent.change(retail, { target: { value: "4.999" } });
    expect(retail).toHaveValue("4.999");
    expect(screen.getByRole("alert")).toHaveTextContent("at most two decimals");
    fireEvent.click(screen.getByRole("button", { name: "Save & add to basket" }));
    expect(save).not.toHaveBeenCalled();
    expect(props.ui!.alert).toHaveBeenCalledWith("Check the amounts: Use at most two decimals (whole pence), for example 12.50.");
    fireEvent.change(retail, { target: { value: "4.99" } });
    fireEvent.click(screen.getByLabelText("Retail price includes VAT"));
    expect(screen.getByLabelText("Retail price (excl. VAT)")).toBe(retail);
    fireEvent.change(screen.getByLabelText("Stock"), { target: { value: "3a" } });

    fireEvent.click(screen.getByRole("button", { name: "Save & add to basket" }));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(save.mock.calls[0][0]).toMatchObject({
      currentFolderId: "f1",
      form: {
        name: "Cable",
        category: "accessory",
        condition: "New",
        retailPrice: "4.99",
        retailIncludesVat: false,
        stock: "3",
        placement: ["f1"],
      },
    });
    expect(props.onProductCreated).toHaveBeenCalledWith(item, folder);
  });

  it("keeps the form open when the save stops", async () => {
    vi.spyOn(saves, "saveNewProduct").mockResolvedValue({ status: "stopped" });
    const props = open({ productOnly: true, initialBarcode: " 1234567 " });
    expect(screen.getByRole("dialog", { name: "Add to inventory" })).toBeInTheDocument();
    expect(screen.queryByRole("tab", { name: /Product/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(saves.saveNewProduct).toHaveBeenCalled());
    expect(vi.mocked(saves.saveNewProduct).mock.calls[0][0]).toMatchObject({ productOnly: true, form: { barcode: "1234567" } });
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it("edits a folder and removes it after asking", async () => {
    const props = open({ editTile: folder, canDelete: true, onDelete: vi.fn() });
    expect(screen.getByRole("dialog", { name: "Edit Folder" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Update" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(props.onDelete).toHaveBeenCalledWith(folder));
    expect(props.ui!.confirm).toHaveBeenCalledWith('Remove "Cables" from the till?');
  });

  it("queues photos picked offline as the product's and the new tile's, under the id both saves hand on", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await db.open();
    await db.pendingPhotos.clear();
    const saveTile = vi.spyOn(saves, "saveTileEntry").mockResolvedValue({ status: "stopped" });
    open();
    const pick = async (label: string) => {
      fireEvent.change(screen.getByLabelText(label), {
        target: { files: [new File([new Uint8Array([0x89, 0x50])], "pic.png", { type: "image/png" })] },
      });
      fireEvent.click(screen.getByRole("button", { name: "Upload 1" }));
      expect(await screen.findByText("1 queued")).toBeInTheDocument();
    };
    expect(screen.getByText("0/5")).toBeInTheDocument();
    await pick("Attach");
    fireEvent.click(screen.getByRole("tab", { name: /Category \/ Service/ }));
    expect(screen.getByText("0/3")).toBeInTheDocument();
    await pick("Choose Files");

    const rows = await db.pendingPhotos.toArray();
    const owner = rows[0].repair_id;
    expect(rows.map((r) => [r.repair_id, r.entity_kind, r.bucket]).sort()).toEqual([
      [owner, "inventory", "inventory-photos"],
      [owner, "tile", "shop-assets"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(saveTile).toHaveBeenCalled());
    expect(saveTile.mock.calls[0][0].photoOwnerId).toBe(owner);
  });
});
