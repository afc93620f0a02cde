import "fake-indexeddb/auto";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router-dom";
import { db } from "../data/testing/storage";
import { listsSettled } from "../shared/testing/settled";
import { InventoryPage } from "./InventoryPage";

// Waiting for the screen is a condition, not a speed test: the limits are only safety nets.
configure({ asyncUtilTimeout: 15_000 });

const SHOP = "shop-a";
vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: "shop-a" } }) }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "st-1", name: "Sam", role: "manager" } }) }));

const item = (id: string, name: string, level: number, extra: Record<string, unknown> = {}) => ({
  id,
  shop_id: SHOP,
  item_name: name,
  barcode: `B${id}`,
  category: "Part",
  condition: "New",
  cost_price: 2,
  retail_price: 5,
  stock_level: level,
  low_stock_threshold: 3,
  custom_metadata: { stock_tracking: "counted" },
  _syncStatus: "synced" as const,
  _localOnly: false,
  ...extra,
});

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.inventory.bulkPut([
    item("1", "Charging cable", 10),
    item("2", "Screen, iPhone", 1),
    item("3", "Battery", 0, { supplier_name: "Volt Ltd" }),
  ]);
});
afterEach(() => vi.restoreAllMocks());

const names = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((r) => within(r).getAllByRole("cell")[1].textContent);
/** The stock column of the list's row of that item. */
const stockOf = (name: string) =>
  screen
    .getAllByRole("row")
    .map((r) => within(r).queryAllByRole("cell"))
    .find((cells) => cells[1]?.textContent === name)?.[6].textContent;

/** Opens the page on its three items, in the order of their names. */
async function openPage() {
  render(
    <MemoryRouter initialEntries={["/inventory"]}>
      <InventoryPage />
    </MemoryRouter>,
  );
  await waitFor(() => expect(names()).toEqual(["Battery", "Charging cable", "Screen, iPhone"]));
}

/** Opens the page and the form of the item on the last of its three rows ("Screen, iPhone"). */
async function editLastRow() {
  await openPage();
  fireEvent.click(within(screen.getAllByRole("row")[3]).getByRole("button", { name: "Edit" }));
  await listsSettled();
}

describe("the inventory page (offline)", () => {
  it("lists, searches word by word, filters by stock, and imports a file with a row-by-row report", { timeout: 60_000 }, async () => {
    await openPage();
    expect(screen.getByRole("button", { name: "Low stock (2 to order)" })).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText("Search inventory"), { target: { value: "iphone scr" } });
    await waitFor(() => expect(names()).toEqual(["Screen, iPhone"]));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    fireEvent.change(screen.getByLabelText("Stock"), { target: { value: "Out of Stock" } });
    await waitFor(() => expect(names()).toEqual(["Battery"]));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));

    const file = new File(['item_name,barcode,description\n"Case, clear",C-1,"says ""hi"""\nDup,B1,\n'], "list.csv", { type: "text/csv" });
    fireEvent.change(screen.getByTestId("inventory-import"), { target: { files: [file] } });
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Import complete: 1 created, 0 updated, 1 errors."));
    expect(screen.getByText("Row 3: barcode B1 is already used by “Charging cable”.")).toBeInTheDocument();
    await waitFor(() => expect(names()).toContain('Case, clearsays "hi"'));
    expect(
      await db.syncQueue
        .where("recordId")
        .anyOf((await db.inventory.toArray()).map((r) => r.id))
        .count(),
    ).toBe(1);
  });

  it("redraws the first row with the item a search brings to it, and its buttons act on that item", { timeout: 60_000 }, async () => {
    await openPage();
    const firstRow = () => screen.getAllByRole("row")[1];
    expect(within(firstRow()).getAllByRole("cell")[6]).toHaveClass("low");

    fireEvent.change(screen.getByLabelText("Search inventory"), { target: { value: "cable" } });
    await waitFor(() => expect(names()).toEqual(["Charging cable"]));
    expect(within(firstRow()).getAllByRole("cell")[6]).not.toHaveClass("low");
    fireEvent.change(screen.getByLabelText("Search inventory"), { target: { value: "iphone" } });
    await waitFor(() => expect(names()).toEqual(["Screen, iPhone"]));
    fireEvent.click(within(firstRow()).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(screen.getByLabelText("Item Name *")).toHaveValue("Screen, iPhone"));
    await listsSettled();
  });

  it("queues a photo attached offline to the open item, as a stock item's photo", { timeout: 60_000 }, async () => {
    await editLastRow();
    expect(screen.getByLabelText("Image URL")).toHaveValue("");
    fireEvent.change(screen.getByLabelText("Attach"), {
      target: { files: [new File([new Uint8Array([0x89, 0x50])], "pic.png", { type: "image/png" })] },
    });
    fireEvent.click(screen.getByRole("button", { name: "Upload 1" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("1 photo queued for upload (offline)."));
    await listsSettled();
    const [row] = await db.pendingPhotos.toArray();
    expect([row.shop_id, row.repair_id, row.entity_kind, row.bucket]).toEqual([SHOP, "2", "inventory", "inventory-photos"]);
  });

  it("adds stock to the open item as a batch and shows the new level", { timeout: 60_000 }, async () => {
    await editLastRow();
    fireEvent.change(screen.getByLabelText("Reason for adding"), { target: { value: "Delivery" } });
    fireEvent.change(screen.getByLabelText("Quantity to add"), { target: { value: "4" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Stock" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/^Stock added: Screen, iPhone \+4 @ /));
    expect(screen.getByText("On hand: 5")).toBeInTheDocument();
    expect(await screen.findByText("Delivery history (1 with stock)")).toBeInTheDocument();
    // The list shows the new level once it has read the item again.
    await waitFor(() => expect(stockOf("Screen, iPhone")).toBe("5"));
    expect(await db.stockBatches.toArray()).toMatchObject([{ inventory_id: "2", qty_remaining: 4 }]);
  });

  it("marks every low item ordered, then receives one, which clears its flag", { timeout: 60_000 }, async () => {
    await db.inventory.update("3", { image_url: "https://img.test/battery.png" });
    render(
      <MemoryRouter initialEntries={["/inventory"]}>
        <InventoryPage />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Low stock (2 to order)" }));
    const panel = screen.getByRole("tab", { name: "Needs order (2)" }).closest("section")!;
    expect(
      within(panel)
        .getAllByRole("columnheader")
        .map((h) => h.textContent),
    ).toEqual(["", "Img", "Item", "Supplier", "Stock", "Min", "Need", "Actions"]);
    // Supplier by supplier, then by name: the battery's supplier puts it first.
    expect(
      within(panel)
        .getAllByRole("row")
        .slice(1)
        .map((r) => within(within(r).getAllByRole("cell")[2]).getByRole("button").textContent),
    ).toEqual(["Battery", "Screen, iPhone"]);
    fireEvent.click(within(panel).getByRole("button", { name: "Enlarge the picture of Battery" }));
    fireEvent.click(within(screen.getByRole("dialog", { name: "Battery" })).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog", { name: "Battery" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Select all" }));
    fireEvent.click(screen.getByRole("button", { name: "Mark selected as ordered" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Marked 2 items as on order."));
    expect(screen.getByRole("tab", { name: "On order (2)" })).toHaveAttribute("aria-selected", "true");
    expect((await db.inventory.get("3"))?.custom_metadata).toMatchObject({ reorder: { on_order: true, ordered_qty: 3 } });

    const battery = screen
      .getAllByRole("row")
      .find((r) => r.textContent?.includes("Battery") && within(r).queryByRole("button", { name: "Receive" }))!;
    fireEvent.click(within(battery).getByRole("button", { name: "Receive" }));
    const dialog = screen.getByRole("dialog", { name: "Receive stock" });
    expect(within(dialog).getByLabelText("Qty received *")).toHaveValue("3");
    fireEvent.click(within(dialog).getByRole("button", { name: "Add to stock" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Received 3× Battery — on-order flag cleared."));
    expect(await db.inventory.get("3")).toMatchObject({ stock_level: 3, custom_metadata: { stock_tracking: "counted" } });
    expect((await db.inventory.get("3"))?.custom_metadata).not.toHaveProperty("reorder");
  });

  it("opens a scanned item, offers to add an unknown code, and generates a barcode for a new item", { timeout: 60_000 }, async () => {
    // A scanner types its code as one burst of keys ending in Enter.
    const scan = (code: string) => {
      for (const key of [...code, "Enter"])
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    };
    // Filed under a category the shop's list does not hold: the edit still opens on it.
    await db.inventory.put(item("4", "Tempered glass", 6, { barcode: "05012345678900", category: "Audio" }));
    render(
      <MemoryRouter initialEntries={["/inventory"]}>
        <InventoryPage />
      </MemoryRouter>,
    );
    await waitFor(() => expect(names()).toHaveLength(4));
    // The code without its leading 0 still finds the item, and the search box shows the stored barcode.
    scan("5012345678900");
    expect(await screen.findByRole("heading", { name: "Edit Item" })).toBeInTheDocument();
    expect(screen.getByLabelText("Item Name *")).toHaveValue("Tempered glass");
    expect(screen.getByLabelText("Inventory category *")).toHaveValue("Audio");
    expect(await screen.findByRole("status")).toHaveTextContent("Opened Tempered glass");
    expect(screen.getByLabelText("Search inventory")).toHaveValue("05012345678900");

    // A code no item has closes the open item and asks; "Not now" leaves everything as it was.
    scan("99887766");
    const prompt = await screen.findByRole("dialog", { name: "Barcode not in inventory" });
    expect(prompt).toHaveTextContent("No product matches 99887766.");
    expect(screen.queryByRole("heading", { name: "Edit Item" })).not.toBeInTheDocument();
    fireEvent.click(within(prompt).getByRole("button", { name: "Not now" }));
    expect(screen.queryByRole("dialog", { name: "Barcode not in inventory" })).not.toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Add Item" }));
    fireEvent.click(screen.getByRole("button", { name: "Generate barcode" }));
    const generated = (screen.getByLabelText("Barcode (optional)") as HTMLInputElement).value;
    expect(generated).toMatch(/^HV-[0-9A-Z]{10}$/);
    expect(screen.getByRole("status")).toHaveTextContent(
      `Barcode generated: ${generated} — save the item, then Print Barcode for a label.`,
    );
    // While adding, a scanned code that no item has becomes the new item's barcode.
    scan("11223344");
    await waitFor(() => expect(screen.getByLabelText("Barcode (optional)")).toHaveValue("11223344"));
    expect(screen.getByRole("heading", { name: "Add Inventory Item" })).toBeInTheDocument();
  });

  it("opens the item named in the address once the list is loaded, then drops it from the address", { timeout: 60_000 }, async () => {
    const Where = () => <output data-testid="where">{useLocation().search}</output>;
    render(
      <MemoryRouter initialEntries={["/inventory?item=2"]}>
        <InventoryPage />
        <Where />
      </MemoryRouter>,
    );
    expect(await screen.findByRole("heading", { name: "Edit Item" })).toBeInTheDocument();
    expect(screen.getByLabelText("Item Name *")).toHaveValue("Screen, iPhone");
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^$/));
  });

  it("shows the Orders tab only when its content is given, in place of the stock list", { timeout: 60_000 }, async () => {
    const { unmount } = render(
      <MemoryRouter>
        <InventoryPage />
      </MemoryRouter>,
    );
    await waitFor(() => expect(names()).toHaveLength(3));
    expect(screen.queryByRole("tab", { name: "Orders" })).not.toBeInTheDocument();
    unmount();
    render(
      <MemoryRouter>
        <InventoryPage ordersTab={<p>Supplier orders</p>} />
      </MemoryRouter>,
    );
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByRole("tab", { name: "Orders" }));
    expect(screen.getByText("Supplier orders")).toBeInTheDocument();
    expect(screen.queryByLabelText("Search inventory")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "Stock" }));
    expect(screen.getByLabelText("Search inventory")).toBeInTheDocument();
  });
});
