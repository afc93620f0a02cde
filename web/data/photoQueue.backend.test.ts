import "fake-indexeddb/auto";
import { db, generateUuid } from "./db";
import { uploadPendingPhotos } from "./photoQueue";
import { supabase } from "./supabase";
import { backendFixture, freshDeviceEachTest, seedBackend } from "./testing/backendSession";

const fixture = backendFixture();

freshDeviceEachTest(fixture.owner);

const png = () => new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], { type: "image/png" });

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
});
