import "fake-indexeddb/auto";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { CurrentStaffProvider, storeCurrentStaff } from "../../auth/currentStaff";
import type { Catalogue } from "../../stock/catalogue";
import { BEFORE_LOCK_EVENT } from "../../shared/pageState";
import { buildTillSearch } from "../tillSearch";
import { TillCatalogue } from "./TillCatalogue";

const editorProps = vi.hoisted(() => ({ last: null as Record<string, unknown> | null }));
vi.mock("../../stock/editor/ProductEditor", () => ({
  ProductEditor: (props: Record<string, unknown>) => {
    editorProps.last = props;
    return <div data-testid="editor-open" />;
  },
}));

const catalogue: Catalogue = {
  items: [],
  tiles: [{ id: "t1", shop_id: "s", parent_id: null, type: "item", name: "Screen Fix", price: 79 }],
  links: [],
};

const two: Catalogue = {
  ...catalogue,
  items: [
    {
      id: "i1",
      shop_id: "s",
      item_name: "USB cable",
      barcode: "5012345000011",
      category: "Cables",
      cost_price: 2,
      retail_price: 9.99,
      stock_level: 5,
    },
    {
      id: "i2",
      shop_id: "s",
      item_name: "USB charger",
      barcode: "5012345000042",
      category: "Chargers",
      cost_price: 4,
      retail_price: 17.99,
      stock_level: 5,
    },
  ],
};

function renderTill(role: string, roleAccess: Record<string, string[]> = {}, shown: Catalogue = catalogue, scanHeld?: () => boolean) {
  storeCurrentStaff({ id: "st", name: "Sam", role });
  const showToast = vi.fn();
  const onAddItem = vi.fn();
  const onOtherCode = vi.fn(async (code: string) => code.startsWith("RCP"));
  const onAddService = vi.fn();
  render(
    <CurrentStaffProvider>
      <TillCatalogue
        shopId="s"
        cat={{
          catalogue: shown,
          search: buildTillSearch(shown),
          itemsById: new Map(shown.items.map((i) => [i.id, i])),
          reload: vi.fn(async () => undefined),
        }}
        settings={{ shop_id: "s", role_access_config: roleAccess }}
        disabled={false}
        money={(n) => `£${n.toFixed(2)}`}
        showToast={showToast}
        onAddItem={onAddItem}
        onAddService={onAddService}
        onTradeIn={vi.fn()}
        scanRoot={{ current: document.body }}
        scanHeld={scanHeld}
        onOtherCode={onOtherCode}
      />
    </CurrentStaffProvider>,
  );
  return { showToast, onAddItem, onAddService, onOtherCode };
}

async function scan(code: string) {
  const input = screen.getByTestId("till-search");
  fireEvent.change(input, { target: { value: code } });
  fireEvent.keyDown(input, { key: "Enter" });
  await act(() => new Promise((r) => setTimeout(r, 0)));
}

describe("the till's catalogue side", () => {
  afterEach(() => act(() => storeCurrentStaff(null)));

  it("offers an unknown code for adding to a manager and opens the product editor with it", async () => {
    const { showToast, onAddItem } = renderTill("manager");
    await scan("HV-UNKNOWN1");
    expect(screen.getByTestId("till-unknown-barcode")).toHaveTextContent("No product matches HV-UNKNOWN1. Add it to inventory now?");
    fireEvent.click(screen.getByTestId("till-unknown-barcode-add"));
    expect(screen.queryByTestId("till-unknown-barcode")).toBeNull();
    expect(screen.getByTestId("editor-open")).toBeInTheDocument();
    expect(editorProps.last).toMatchObject({
      initialBarcode: "HV-UNKNOWN1",
      productOnly: true,
      barcodeRequired: true,
      placementRequired: true,
      currentFolderId: null,
    });
    const created = { id: "new", item_name: "New cable" };
    (editorProps.last?.onProductCreated as (item: unknown, tile: unknown) => void)(created, null);
    expect(onAddItem).toHaveBeenCalledWith(created, null);
    expect(showToast).not.toHaveBeenCalled();
  });

  it("closes the product editor when the screen locks, so the next user never finds it open", async () => {
    renderTill("manager");
    fireEvent.click(screen.getByTestId("till-quick-add"));
    expect(screen.getByTestId("editor-open")).toBeInTheDocument();
    await act(async () => void window.dispatchEvent(new Event(BEFORE_LOCK_EVENT)));
    expect(screen.queryByTestId("editor-open")).toBeNull();
  });

  it("adds the one match of a typed word on Enter, and keeps a word with several matches in the box", async () => {
    const { onAddItem } = renderTill("sales", {}, two);
    await scan("cable");
    expect(onAddItem).toHaveBeenCalledWith(two.items[0], null, undefined, undefined);
    await scan("usb");
    expect(screen.getByTestId("till-search")).toHaveValue("usb");
  });

  it.each([
    { when: "", held: false },
    { when: ", and leaves the basket alone while a sale is being completed", held: true },
  ])("takes a scanner's burst of keys while focus is on a tile rather than in the search box$when", async ({ held }) => {
    // The clock stands still, so the keys come as fast as a scanner's whatever the machine.
    vi.useFakeTimers({ toFake: ["Date", "performance", "setTimeout"] });
    try {
      const { onAddItem } = renderTill("sales", {}, two, () => held);
      const tile = screen.getByTestId("till-tile-Screen Fix");
      tile.focus();
      for (const key of [..."5012345000011", "Enter"]) fireEvent.keyDown(tile, { key });
      await act(async () => vi.runAllTimersAsync());
      if (held) expect(onAddItem).not.toHaveBeenCalled();
      else expect(onAddItem).toHaveBeenCalledWith(two.items[0], null, undefined, undefined);
    } finally {
      vi.useRealTimers();
    }
  });

  it("hands a receipt number to the page however many digits it has, instead of offering it as a product", async () => {
    const { onOtherCode } = renderTill("manager");
    await scan("RCP261216CE23AABBCCDDEEFF");
    expect(onOtherCode).toHaveBeenCalledWith("RCP261216CE23AABBCCDDEEFF");
    expect(screen.queryByTestId("till-unknown-barcode")).toBeNull();
  });

  it("tells other staff the code was not found", async () => {
    const { showToast } = renderTill("sales");
    await scan("HV-UNKNOWN2");
    expect(screen.queryByTestId("till-unknown-barcode")).toBeNull();
    expect(showToast).toHaveBeenCalledWith("Barcode not found: HV-UNKNOWN2");
  });

  it.each([
    [
      "a tile linked to one fixed-price item",
      "till-tile-Cable tile",
      "9.99",
      "item",
      [two.items[0], expect.objectContaining({ id: "t3" })],
    ],
    [
      "a priced tile with no linked item, as a service",
      "till-tile-Screen Fix",
      "79.00",
      "service",
      [expect.objectContaining({ id: "t1" })],
    ],
  ])("opens the keypad for %s at its catalogue price", (_name, testId, shown, kind, added) => {
    const linked: Catalogue = {
      ...two,
      tiles: [...catalogue.tiles, { id: "t3", shop_id: "s", parent_id: null, type: "item", name: "Cable tile", price: null }],
      links: [{ id: "l1", shop_id: "s", inventory_id: "i1", pos_service_id: "t3" }],
    };
    const { onAddItem, onAddService } = renderTill("owner", {}, linked);
    fireEvent.click(screen.getByTestId(testId));
    expect(screen.getByTestId("price-keypad")).toHaveTextContent(shown);
    fireEvent.click(screen.getByTestId("price-keypad-confirm"));
    const extras = { qty: 1, taxIncluded: true, productDetail: null };
    if (kind === "item") expect(onAddItem).toHaveBeenCalledWith(...added, Number(shown), extras);
    else expect(onAddService).toHaveBeenCalledWith(...added, Number(shown), extras);
  });

  it("opens the keypad for a stock item tapped in the search results, where a zero price is allowed", () => {
    const { onAddItem } = renderTill("sales", {}, two);
    fireEvent.change(screen.getByTestId("till-search"), { target: { value: "charger" } });
    fireEvent.click(screen.getByTestId("till-item-USB charger"));
    expect(screen.getByTestId("price-keypad")).toHaveTextContent("17.99");
    for (let i = 0; i < 4; i++) fireEvent.keyDown(document.body, { key: "Backspace" });
    fireEvent.click(screen.getByTestId("price-keypad-confirm"));
    expect(onAddItem).toHaveBeenCalledWith(two.items[1], null, 0, { qty: 1, taxIncluded: true, productDetail: null });
  });

  it("takes an open-price tile's price, quantity, VAT basis and name on the keypad", () => {
    const open: Catalogue = {
      ...catalogue,
      tiles: [{ id: "t2", shop_id: "s", parent_id: null, type: "item", name: "Labour", price: null, tax_included: false }],
    };
    const { onAddService } = renderTill("owner", {}, open);
    fireEvent.click(screen.getByTestId("till-tile-Labour"));
    for (const key of ["2", "5", "00"]) fireEvent.click(screen.getByText(key));
    fireEvent.click(screen.getByLabelText("More"));
    fireEvent.change(screen.getByPlaceholderText(/^Name \(optional\)/), { target: { value: "Board repair" } });
    fireEvent.click(screen.getByTestId("price-keypad-confirm"));
    expect(onAddService).toHaveBeenCalledWith(expect.objectContaining({ id: "t2" }), 25, {
      qty: 2,
      taxIncluded: false,
      productDetail: "Board repair",
    });
  });

  it("opens a new folder from the background menu on the folder tab", () => {
    renderTill("manager");
    fireEvent.contextMenu(screen.getByTestId("till-grid"));
    fireEvent.click(screen.getByRole("menuitem", { name: /Add Category \/ Folder/ }));
    expect(editorProps.last).toMatchObject({ startOnFolderTab: true, currentFolderId: null });
    expect(editorProps.last?.onProductCreated).toBeUndefined();
  });

  it("gives a context click on a tile its menu, cut down to adding without catalogue rights", () => {
    renderTill("sales", { settings: ["manager"] });
    expect(screen.queryByTestId("till-quick-add")).toBeNull();
    fireEvent.contextMenu(screen.getByTestId("till-tile-Screen Fix"));
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent)).toEqual(["+ Add to Basket"]);
  });
});
