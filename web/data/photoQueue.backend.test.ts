import "fake-indexeddb/auto";
// The runtime's own Blob and File: the local database here keeps them whole, as a browser's does.
import { Blob as StoredBlob } from "node:buffer";
import { db, generateUuid } from "./db";
import { countPendingPhotos, movePendingPhotos, QUICK_RETRY_ATTEMPTS, queuePendingPhotos, uploadPendingPhotos } from "./photoQueue";
import { flushPending } from "./shopSync";
import { loadRepairPhotos } from "./photos";
import { supabase } from "./supabase";
import { backendFixture, freshDeviceEachTest, seedBackend } from "./testing/backendSession";

const fixture = backendFixture();

freshDeviceEachTest(fixture.owner);

const png = () => new StoredBlob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], { type: "image/png" }) as Blob;

describe("photos taken offline", () => {
  it("puts a logo picked for one shop into that shop's settings while another shop is open", async () => {
    const logoShop = fixture.owner.otherShopId;
    const { error } = await supabase.from("shop_settings").upsert({ shop_id: logoShop, shop_name: "Second" }, { onConflict: "shop_id" });
    expect(error).toBeNull();
    await db.pendingPhotos.add({
      id: generateUuid(),
      shop_id: logoShop,
      repair_id: "logo",
      bucket: "shop-assets",
      filename: "logo.png",
      blob: png(),
      storage_path: null,
      url: null,
      createdAt: new Date().toISOString(),
      attempts: 0,
      error: null,
    });
    const repair = generateUuid();
    await seedBackend("repairs", [{ id: repair, shop_id: fixture.owner.shopId, status: "intake" }]);
    await db.pendingPhotos.add({
      id: generateUuid(),
      shop_id: fixture.owner.shopId,
      repair_id: repair,
      bucket: "repair-photos",
      filename: "front.png",
      blob: png(),
      storage_path: null,
      url: null,
      createdAt: new Date().toISOString(),
      attempts: 0,
      error: null,
    });

    await uploadPendingPhotos(fixture.owner.shopId);

    expect(await db.pendingPhotos.toArray()).toEqual([]);
    const settings = await supabase.from("shop_settings").select("logo_url").eq("shop_id", logoShop).single();
    expect(String(settings.data?.logo_url)).toContain(`/shop-assets/${logoShop}/logo/`);
    const photos = await supabase.from("repair_photos").select("repair_id,storage_path,filename").eq("repair_id", repair);
    expect(photos.data).toEqual([expect.objectContaining({ repair_id: repair, filename: "front.png" })]);
  });

  it("links only a repair's photo to its repair, under the id the draft became, and shows it by a signed address; a tile's picture goes on the tile", async () => {
    const shop = fixture.owner.shopId;
    const draft = generateUuid();
    const repair = generateUuid();
    const tile = generateUuid();
    const file = (filename: string) => ({ filename, blob: png() });
    expect(
      await queuePendingPhotos([
        { shopId: shop, entityId: draft, kind: "repair", bucket: "repair-photos", ...file("front.png") },
        { shopId: shop, entityId: draft, kind: "repair", bucket: "repair-photos", ...file("back.png") },
        { shopId: shop, entityId: tile, kind: "tile", bucket: "shop-assets", ...file("tile.png") },
      ]),
    ).toBe(3);
    expect(await countPendingPhotos(shop, draft)).toBe(2);
    expect(await movePendingPhotos(shop, "repair", draft, repair)).toBe(2);
    expect([await countPendingPhotos(shop, draft), await countPendingPhotos(shop, repair), await countPendingPhotos(shop, tile)]).toEqual([
      0, 2, 1,
    ]);
    await seedBackend("repairs", [{ id: repair, shop_id: shop, status: "intake" }]);
    await seedBackend("pos_services", [{ id: tile, shop_id: shop, name: "Screens", type: "item" }]);

    await uploadPendingPhotos(shop);

    expect(await db.pendingPhotos.toArray()).toEqual([]);
    const tileLinks = await supabase.from("repair_photos").select("id").eq("repair_id", tile);
    expect(tileLinks.data).toEqual([]);
    // The tile's picture is the tile's own address, not a link record.
    const tileRow = await supabase.from("pos_services").select("image_url").eq("id", tile).single();
    expect(String(tileRow.data?.image_url)).toContain(`/shop-assets/${shop}/${tile}/`);
    const shown = await loadRepairPhotos(shop, repair);
    expect(shown.map((p) => p.filename).sort()).toEqual(["back.png", "front.png"]);
    for (const photo of shown) {
      expect(photo.path.startsWith(`${shop}/${repair}/`)).toBe(true);
      expect(photo.url).toContain("/object/sign/repair-photos/");
      const res = await fetch(photo.url!);
      expect(res.status).toBe(200);
    }
  });

  it("goes with the quick round between full syncs when nothing else is queued, leaving a photo that keeps failing to the full sync", async () => {
    const shop = fixture.owner.shopId;
    const repair = generateUuid();
    await seedBackend("repairs", [{ id: repair, shop_id: shop, status: "intake" }]);
    await queuePendingPhotos([
      { shopId: shop, entityId: repair, kind: "repair", bucket: "repair-photos", filename: "front.png", blob: png() },
    ]);
    const failing = generateUuid();
    await db.pendingPhotos.add({
      id: failing,
      shop_id: shop,
      repair_id: repair,
      bucket: "repair-photos",
      filename: "back.png",
      blob: png(),
      storage_path: null,
      url: null,
      createdAt: new Date().toISOString(),
      attempts: QUICK_RETRY_ATTEMPTS,
      error: "refused",
    });
    expect(await db.syncQueue.count()).toBe(0);

    await flushPending(shop);

    expect((await db.pendingPhotos.toArray()).map((p) => p.id)).toEqual([failing]);
    const linked = await supabase.from("repair_photos").select("filename").eq("repair_id", repair);
    expect(linked.data).toEqual([{ filename: "front.png" }]);
  });
});
