import "fake-indexeddb/auto";
import { Blob as NodeBlob } from "node:buffer";
import { inject } from "vitest";
import { loadLinkedPhotos, pendingPhotosOf, queuePendingPhotos } from "../../data/storage";
import { db, generateUuid, storeLinkedPhoto, supabase } from "../../data/testing/storage";
import type { StockItem, Tile } from "../catalogue";
import { createTileFolder } from "../tileLinks";
import { newProductForm, type ProductFormState } from "./productForm";
import { loadSupplierNames } from "./suppliers";
import {
  loadProductForTile,
  newTileForm,
  saveEditedProduct,
  saveNewProduct,
  saveTileEntry,
  SAVED_OFFLINE,
  tileFormFromTile,
  type EditorUi,
} from "./productSave";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

function recordingUi(answer = true): EditorUi & { asked: string[]; alerts: string[] } {
  const ui = {
    asked: [] as string[],
    alerts: [] as string[],
    confirm: (text: string) => {
      ui.asked.push(text);
      return answer;
    },
    alert: (text: string) => void ui.alerts.push(text),
  };
  return ui;
}

async function folder(name: string): Promise<string> {
  const r = await createTileFolder({ shopId: SHOP, name: `${name} ${generateUuid().slice(0, 6)}` });
  if (!r.ok) throw new Error(r.error);
  return r.folder.id;
}

async function localTiles(): Promise<Tile[]> {
  return (await db.posServices.where("shop_id").equals(SHOP).toArray()) as Tile[];
}

function form(patch: Partial<ProductFormState>): ProductFormState {
  return { ...newProductForm("", null), category: "Part", condition: "New", retailPrice: "9.99", ...patch };
}

/** A picked image, as a Node blob with a name standing in for a File: the network layer here reads Node's own blobs; jsdom's never finish sending. */
const picked = (name: string) =>
  Object.assign(new NodeBlob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], { type: "image/png" }), { name }) as unknown as File;

async function backendRow(table: string, column: string, value: string) {
  const { data, error } = await supabase.from(table).select("*").eq(column, value);
  if (error) throw new Error(error.message);
  return data as Record<string, unknown>[];
}

describe("saving a new product from the till", () => {
  it("saves stock tracking and the category as typed", async () => {
    const f = await folder("Cables");
    const cases: [Partial<ProductFormState>, Record<string, unknown>, Record<string, unknown>][] = [
      [{ stock: "" }, { stock_level: 0, category: "Part" }, { stock_tracking: "untracked" }],
      [{ stock: "0" }, { stock_level: 0 }, { stock_tracking: "counted" }],
      [
        { stock: "3", category: "accessory" },
        { stock_level: 3, category: "Accessories" },
        { stock_tracking: "counted", display_category: "accessory" },
      ],
    ];
    for (const [i, [patch, columns, metadata]] of cases.entries()) {
      const ui = recordingUi();
      const out = await saveNewProduct(
        {
          shopId: SHOP,
          form: form({ name: `Tracked ${i}`, placement: [f], ...patch }),
          items: [],
          tiles: await localTiles(),
          currentFolderId: f,
        },
        ui,
      );
      expect(ui.alerts).toEqual([]);
      if (out.status !== "created") throw new Error(out.status);
      const [row] = await backendRow("inventory", "id", out.item.id);
      expect(row).toMatchObject({ ...columns, pos_service_id: out.tile?.id });
      expect(row.custom_metadata).toMatchObject(metadata);
      if (!("display_category" in metadata)) expect(row.custom_metadata).not.toHaveProperty("display_category");
      const batches = await db.stockBatches.where("inventory_id").equals(out.item.id).toArray();
      expect(batches.map((b) => [b.qty_received, b.notes])).toEqual(
        Number(row.stock_level) > 0 ? [[3, "Initial stock from POS quick add"]] : [],
      );
    }
  });

  it("brings back a removed tile of the same name in the folder, after asking about the duplicate", async () => {
    const f = await folder("Chargers");
    const removed = generateUuid();
    const { error } = await supabase
      .from("pos_services")
      .insert({ id: removed, shop_id: SHOP, parent_id: f, type: "item", name: "Wall Charger", is_active: false });
    expect(error).toBeNull();
    const { data: folderRow } = await supabase.from("pos_services").select("*").eq("id", f).single();
    const tiles = [
      ...(await localTiles()),
      { id: removed, shop_id: SHOP, parent_id: f, type: "item", name: "Wall Charger", price: null, is_active: false },
    ] as Tile[];
    const ui = recordingUi();
    const out = await saveNewProduct(
      { shopId: SHOP, form: form({ name: " wall charger ", placement: [f] }), items: [], tiles, currentFolderId: f },
      ui,
    );
    expect(ui.asked).toEqual([
      [
        `Another product already uses the name "wall charger".`,
        `Till tile: ${(folderRow as Tile).name} — Wall Charger (removed from till)`,
        `If a match says "not visible on till" or "removed", cancel and use Restore when prompted instead of creating a duplicate.`,
        "Save anyway?",
      ].join("\n"),
    ]);
    if (out.status !== "created") throw new Error(out.status);
    expect(out.tile?.id).toBe(removed);
    const inFolder = await backendRow("pos_services", "parent_id", f);
    expect(inFolder.map((t) => [t.id, t.name, t.is_active, t.is_hidden, Number(t.price)])).toEqual([
      [removed, "wall charger", true, false, 9.99],
    ]);
    expect((await backendRow("inventory_pos_services", "inventory_id", out.item.id)).map((l) => l.pos_service_id)).toEqual([removed]);
  });

  it("stops when the duplicate question is declined", async () => {
    const items = [
      {
        id: generateUuid(),
        shop_id: SHOP,
        item_name: "Case",
        barcode: null,
        category: "Part",
        cost_price: 0,
        retail_price: 0,
        stock_level: 0,
      },
    ] as StockItem[];
    const ui = recordingUi(false);
    const out = await saveNewProduct(
      { shopId: SHOP, form: form({ name: "case", placement: [] }), items, tiles: [], currentFolderId: null },
      ui,
    );
    expect(out.status).toBe("stopped");
    // The restore question comes first only when the item would have a placement: here it goes on the top level.
    expect(ui.asked[0]).toMatch(/^"case" is already in inventory/);
    expect(ui.asked[1]).toContain(`Inventory: "Case" (not visible on till — use Restore instead of creating a duplicate)`);
    expect((await backendRow("inventory", "item_name", "case")).length).toBe(0);
  });

  it("puts a product in two folders with two tiles and links, the first as its primary, and edits it out of one", async () => {
    const [a, b] = [await folder("Phones"), await folder("Offers")];
    const ui = recordingUi();
    const out = await saveNewProduct(
      { shopId: SHOP, form: form({ name: "Dual Listed", placement: [a, b] }), items: [], tiles: await localTiles(), currentFolderId: a },
      ui,
    );
    if (out.status !== "created") throw new Error(out.status);
    expect(out.tiles.map((t) => t.parent_id)).toEqual([a, b]);
    const links = await backendRow("inventory_pos_services", "inventory_id", out.item.id);
    expect(links.map((l) => l.pos_service_id).sort()).toEqual(out.tiles.map((t) => t.id).sort());
    expect((await backendRow("inventory", "id", out.item.id))[0].pos_service_id).toBe(out.tiles[0].id);

    const tiles = await localTiles();
    // Only the edited tile is known here: the other comes from the back-end.
    const loaded = await loadProductForTile(
      SHOP,
      out.tiles[1],
      tiles.filter((t) => t.id !== out.tiles[0].id),
    );
    expect(loaded?.placement.sort()).toEqual([a, b].sort());
    const edited = await saveEditedProduct(
      {
        shopId: SHOP,
        form: { ...form({ name: "Dual Listed", placement: [b] }), retailPrice: "12" },
        item: loaded!.item,
        tileIds: loaded!.tileIds,
        itemTiles: loaded!.itemTiles,
        items: [loaded!.item],
        tiles: [],
      },
      ui,
    );
    if (edited.status !== "updated") throw new Error(edited.status);
    const after = await backendRow("pos_services", "id", out.tiles[0].id);
    expect(after[0].is_active).toBe(false);
    expect((await db.inventoryPosServices.where("inventory_id").equals(out.item.id).toArray()).map((l) => l.pos_service_id)).toEqual([
      out.tiles[1].id,
    ]);
    expect(edited.item.pos_service_id).toBe(out.tiles[1].id);
    expect(Number(edited.tile?.price)).toBe(12);
  });

  it("creates the product on this device without tiles when the back-end cannot be reached offline", async () => {
    const f = await folder("Offline");
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    const ui = recordingUi();
    const out = await saveNewProduct(
      {
        shopId: SHOP,
        form: form({ name: "Offline Cable", stock: "", placement: [f] }),
        items: [],
        tiles: await localTiles(),
        currentFolderId: f,
      },
      ui,
    );
    expect(out).toMatchObject({ status: "created", queuedOffline: true, tile: null });
    expect(ui.alerts).toEqual([SAVED_OFFLINE]);
    const queued = await db.syncQueue.toArray();
    expect(queued.map((e) => [e.table, e.operation])).toEqual([["inventory", "insert"]]);
    expect(await db.posServices.where("parent_id").equals(f).count()).toBe(0);
  });

  it("queues the links when the back-end refuses them, so the item is not left half made", async () => {
    const f = await folder("Links");
    const from = supabase.from.bind(supabase);
    vi.spyOn(supabase, "from").mockImplementation(((table: string) =>
      table === "inventory_pos_services"
        ? { insert: () => ({ select: () => ({ single: async () => ({ data: null, error: { message: "links unavailable" } }) }) }) }
        : from(table)) as typeof supabase.from);
    const ui = recordingUi();
    const out = await saveNewProduct(
      { shopId: SHOP, form: form({ name: "Queued Links", placement: [f] }), items: [], tiles: await localTiles(), currentFolderId: f },
      ui,
    );
    if (out.status !== "created") throw new Error(out.status);
    expect(ui.alerts).toEqual(["links unavailable"]);
    const queued = (await db.syncQueue.toArray()).filter((e) => e.table === "inventoryPosServices");
    expect(queued.map((e) => e.payload)).toEqual([expect.objectContaining({ inventory_id: out.item.id, pos_service_id: out.tile?.id })]);
    expect(out.item.pos_service_id).toBe(out.tile?.id);
  });

  it("hands photos taken before saving to the new item, and offers the shop's suppliers", async () => {
    const owner = generateUuid();
    const photo = await storeLinkedPhoto("inventory", SHOP, owner, picked("front.png"));
    // One more was taken while the device was offline and still waits here.
    await queuePendingPhotos([
      { shopId: SHOP, entityId: owner, kind: "inventory", bucket: "inventory-photos", filename: "back.png", blob: new Blob([]) },
    ]);
    const out = await saveNewProduct(
      {
        shopId: SHOP,
        form: form({ name: "Photographed", supplierName: "Northwind Parts", placement: [] }),
        items: [],
        tiles: [],
        currentFolderId: null,
        photoOwnerId: owner,
      },
      recordingUi(),
    );
    if (out.status !== "created") throw new Error(out.status);
    expect((await loadLinkedPhotos("inventory", SHOP, out.item.id)).map((p) => p.path)).toEqual([photo.path]);
    expect(await loadLinkedPhotos("inventory", SHOP, owner)).toEqual([]);
    expect((await pendingPhotosOf(SHOP, out.item.id, "inventory")).map((p) => p.filename)).toEqual(["back.png"]);
    expect(await pendingPhotosOf(SHOP, owner, "inventory")).toEqual([]);
    expect(await loadSupplierNames(SHOP, "north")).toEqual(["Northwind Parts"]);
    expect(await loadSupplierNames(SHOP)).toContain("Northwind Parts");
  });
});

describe("folder and service tiles", () => {
  it("creates a service tile with its look, and keeps a folder out of its own subtree", async () => {
    const parent = await folder("Services");
    const ui = recordingUi();
    const made = await saveTileEntry(
      {
        shopId: SHOP,
        form: {
          ...newTileForm(parent),
          name: "Screen fitting",
          type: "item",
          price: "15",
          sku: "FIT-1",
          commissionRate: "",
          icon: "wrench",
          imageUrl: "http://x/y.png",
          borderColor: "#10B981",
        },
        items: [],
        tiles: await localTiles(),
      },
      ui,
    );
    if (made.status !== "saved") throw new Error(ui.alerts.join());
    const [row] = await backendRow("pos_services", "id", made.tile.id);
    expect(row).toMatchObject({
      parent_id: parent,
      type: "item",
      sku: "FIT-1",
      staff_commission_rate: 0,
      tile_icon: "wrench",
      image_url: null,
      tile_border_color: "#10b981",
      tax_included: true,
      sort_order: 0,
      is_active: true,
    });
    expect(Number(row.price)).toBe(15);

    const tiles = await localTiles();
    const folderTile = tiles.find((t) => t.id === parent)!;
    const child = await saveTileEntry({ shopId: SHOP, form: { ...newTileForm(parent), name: "Inner" }, items: [], tiles }, ui);
    if (child.status !== "saved") throw new Error(ui.alerts.join());
    const moved = await saveTileEntry(
      {
        shopId: SHOP,
        form: { ...tileFormFromTile(folderTile), parentId: child.tile.id },
        editTile: folderTile,
        items: [],
        tiles: await localTiles(),
      },
      ui,
    );
    expect(moved.status).toBe("stopped");
    expect(ui.alerts).toEqual(["A folder cannot be placed inside itself. Choose another location."]);
    expect((await backendRow("pos_services", "id", parent))[0].parent_id).toBeNull();
  });
});
