import "fake-indexeddb/auto";
import bcrypt from "bcryptjs";
import { Blob as NodeBlob } from "node:buffer";
import { storeLinkedPhoto, supabase } from "../data/testing/storage";
import { backendFixture, freshDeviceEachTest } from "../data/testing/backendSession";
import type { StockItem } from "../stock/catalogue";
import { newItemForm, saveInventoryItem } from "./itemSave";
import { deleteInventoryItem } from "./inventoryDelete";

const fixture = backendFixture();
freshDeviceEachTest(() => fixture.owner);
const manager = { id: "st-1", name: "Sam", role: "manager" };
// A picked image, as a Node blob with a name standing in for a File: the network layer here reads
// Node's own blobs; jsdom's never finish sending.
const png = () =>
  Object.assign(new NodeBlob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], { type: "image/png" }), {
    name: "front.png",
  }) as unknown as File;

describe("an item with photos", () => {
  it("keeps photos attached before the first save, and loses them with the item", { timeout: 60_000 }, async () => {
    const shop = fixture.owner.shopId;
    const { data: tile } = await supabase.from("pos_services").insert({ shop_id: shop, name: "Screens", type: "folder" }).select().single();
    const form = { ...newItemForm(), item_name: "Screen with photo", condition: "New", folders: [String(tile!.id)] };
    const uploaded = await storeLinkedPhoto("inventory", shop, form.photoOwner, png());
    const saved = await saveInventoryItem(
      { shopId: shop, staff: manager, items: [], categories: ["Part"] },
      { ...form, image_url: uploaded.url ?? "" },
      null,
    );
    expect(saved).toEqual({ ok: true, value: "Item added to inventory." });

    const { data: items } = await supabase.from("inventory").select("*").eq("shop_id", shop).eq("item_name", "Screen with photo");
    const item = items![0] as StockItem;
    expect(String(item.image_url)).toContain("/inventory-photos/");
    const photos = await supabase.from("inventory_photos").select("inventory_id").eq("shop_id", shop).eq("filename", "front.png");
    expect(photos.data).toEqual([{ inventory_id: item.id }]);

    await supabase.from("staff").insert({ shop_id: shop, name: "Morgan", role: "manager", pin_code_hash: bcrypt.hashSync("4826", 10) });
    expect((await deleteInventoryItem(shop, manager, item, "4826")).ok).toBe(true);
    const left = await supabase.from("inventory_photos").select("id").eq("inventory_id", item.id);
    expect(left.data).toEqual([]);
  });
});
