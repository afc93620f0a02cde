// Photos picked while offline, uploaded once the shop is online again.
import { db, isOnline, type PendingPhoto } from "./db";
import { errorMessage, recordClient as supabase } from "./supabase";

async function recordUpload(photo: PendingPhoto, path: string, url: string): Promise<string | null> {
  if (photo.bucket === "shop-assets" && photo.repair_id === "logo") {
    const { error } = await supabase.from("shop_settings").update({ logo_url: url }).eq("shop_id", photo.shop_id);
    if (error) return error.message;
    try {
      await db.shopSettings.where("shop_id").equals(photo.shop_id).modify({ logo_url: url });
    } catch {
      // The next pull brings the address down anyway.
    }
    return null;
  }
  const row: Record<string, unknown> =
    photo.bucket === "inventory-photos"
      ? { shop_id: photo.shop_id, inventory_id: photo.repair_id, storage_path: path, url, filename: photo.filename }
      : { shop_id: photo.shop_id, repair_id: photo.repair_id, storage_path: path, url, filename: photo.filename };
  const table = photo.bucket === "inventory-photos" ? "inventory_photos" : "repair_photos";
  const { error } = await supabase.from(table).insert(row);
  return error ? error.message : null;
}

export async function uploadPendingPhotos(shopId: string): Promise<void> {
  if (!isOnline() || !shopId) return;
  const all = await db.pendingPhotos.toArray();
  const photos = all
    .filter((p) => p.shop_id === shopId || (p.bucket === "shop-assets" && p.repair_id === "logo"))
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  if (!photos.length) return;
  console.log(`[Sync] Processing ${photos.length} pending photo uploads...`);
  for (const photo of photos) {
    // A shop logo has no record id of its own: its file goes under the shop it belongs to.
    const folder = photo.bucket === "shop-assets" && photo.repair_id === "logo" ? `${photo.shop_id}/logo` : photo.repair_id;
    const path = photo.storage_path || `${folder}/${Date.now()}-${Math.random().toString(36).slice(2, 10)}.png`;
    try {
      const up = await supabase.storage.from(photo.bucket).upload(path, photo.blob, { cacheControl: "3600", upsert: false });
      if (up.error) throw new Error(up.error.message);
      const url = supabase.storage.from(photo.bucket).getPublicUrl(path).data.publicUrl;
      const failure = await recordUpload(photo, path, url);
      if (failure) throw new Error(failure);
      await db.pendingPhotos.delete(photo.id);
      console.log(`[Sync] Photo uploaded: ${path}`);
    } catch (error) {
      const message = errorMessage(error);
      console.warn("[Sync] Photo upload failed:", message);
      await db.pendingPhotos.update(photo.id, { attempts: (photo.attempts ?? 0) + 1, error: message });
      if ((photo.attempts ?? 0) >= 3) console.warn(`[Sync] Giving up on photo ${photo.id} after 3 attempts`);
    }
  }
}
