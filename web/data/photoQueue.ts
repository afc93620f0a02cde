// Photos picked while offline, uploaded once the shop is online again. Each records the kind of
// record it belongs to, so that only a repair's photo gets a repair-photo link; a photo of a record
// not yet saved moves to the record's id when that differs from the id it was queued under.
import { db, generateUuid, isOnline, nowIso, type PendingPhoto, type PhotoBucket, type PhotoEntityKind } from "./db";
import { photoPath } from "./photos";
import { errorMessage, supabase } from "./supabase";

/** The kind a queued photo belongs to; older entries without one are read from their bucket. */
function pendingPhotoKind(photo: Pick<PendingPhoto, "bucket" | "repair_id" | "entity_kind">): PhotoEntityKind {
  if (photo.entity_kind) return photo.entity_kind;
  if (photo.bucket === "repair-photos") return "repair";
  if (photo.bucket === "inventory-photos") return "inventory";
  return photo.repair_id === "logo" ? "logo" : "tile";
}

export interface QueuedPhotoInput {
  shopId: string;
  entityId: string;
  kind: PhotoEntityKind;
  bucket: PhotoBucket;
  filename: string;
  blob: Blob;
}

/** Keeps photos on this device until the sync engine can upload them; answers how many were kept. */
export async function queuePendingPhotos(photos: readonly QueuedPhotoInput[]): Promise<number> {
  const rows: PendingPhoto[] = photos.map((p) => ({
    id: generateUuid(),
    shop_id: p.shopId,
    repair_id: p.entityId,
    entity_kind: p.kind,
    bucket: p.bucket,
    filename: p.filename,
    blob: p.blob,
    storage_path: null,
    url: null,
    createdAt: nowIso(),
    attempts: 0,
    error: null,
  }));
  await db.pendingPhotos.bulkAdd(rows);
  return rows.length;
}

/** How many photos of one record of a shop wait on this device. */
export async function countPendingPhotos(shopId: string, entityId: string, kind?: PhotoEntityKind): Promise<number> {
  if (!shopId || !entityId) return 0;
  const rows = await db.pendingPhotos.where("repair_id").equals(entityId).toArray();
  return rows.filter((p) => p.shop_id === shopId && (!kind || pendingPhotoKind(p) === kind)).length;
}

/** Moves the waiting photos of a record saved under a new id (an intake draft that became a repair). */
export async function movePendingPhotos(shopId: string, kind: PhotoEntityKind, fromId: string, toId: string): Promise<number> {
  if (!fromId || !toId || fromId === toId) return 0;
  // Rows are written back whole: a changed copy could lose the photo's bytes on the way.
  return db.transaction("rw", db.pendingPhotos, async () => {
    const rows = (await db.pendingPhotos.where("repair_id").equals(fromId).toArray()).filter(
      (p) => p.shop_id === shopId && pendingPhotoKind(p) === kind && !p.storage_path,
    );
    await db.pendingPhotos.bulkPut(rows.map((p) => ({ ...p, repair_id: toId })));
    return rows.length;
  });
}

function imageTypeOf(filename: string): string {
  const ext = /\.([A-Za-z0-9]+)$/.exec(filename)?.[1]?.toLowerCase();
  return ext === "png" ? "image/png" : ext === "webp" ? "image/webp" : "image/jpeg";
}

async function recordUpload(photo: PendingPhoto, path: string, url: string): Promise<string | null> {
  const kind = pendingPhotoKind(photo);
  if (kind === "logo") {
    const { error } = await supabase.from("shop_settings").update({ logo_url: url }).eq("shop_id", photo.shop_id);
    if (error) return error.message;
    try {
      await db.shopSettings.where("shop_id").equals(photo.shop_id).modify({ logo_url: url });
    } catch {
      // The next pull brings the address down anyway.
    }
    return null;
  }
  // A tile's picture has no link table: the tile itself takes the address, or nothing would ever show it.
  if (kind === "tile") {
    const { error } = await supabase.from("pos_services").update({ image_url: url }).eq("id", photo.repair_id).eq("shop_id", photo.shop_id);
    if (error) return error.message;
    try {
      await db.posServices.where("id").equals(photo.repair_id).modify({ image_url: url });
    } catch {
      // The next pull brings the address down anyway.
    }
    return null;
  }
  const { error } =
    kind === "inventory"
      ? await supabase.from("inventory_photos").insert({
          shop_id: photo.shop_id,
          inventory_id: photo.repair_id,
          storage_path: path,
          url,
          filename: photo.filename,
        })
      : await supabase.from("repair_photos").insert({
          shop_id: photo.shop_id,
          repair_id: photo.repair_id,
          storage_path: path,
          // A private photo is read by signed addresses made when it is shown: no lasting address is kept.
          url: null,
          filename: photo.filename,
        });
  return error ? error.message : null;
}

/** Photos that failed this often are left to the full sync rounds, not the quick retries between them. */
export const QUICK_RETRY_ATTEMPTS = 3;

/**
 * Uploads the waiting photos of a shop (and any logo), oldest first, each failure skipping only
 * that photo. `quickRetry` takes only photos that have not yet failed `QUICK_RETRY_ATTEMPTS` times.
 */
export async function uploadPendingPhotos(shopId: string, options: { quickRetry?: boolean } = {}): Promise<void> {
  if (!isOnline() || !shopId) return;
  // Counted first, so that a round with nothing waiting never reads the stored pictures.
  if ((await db.pendingPhotos.count()) === 0) return;
  const all = await db.pendingPhotos.toArray();
  const photos = all
    .filter((p) => p.shop_id === shopId || pendingPhotoKind(p) === "logo")
    .filter((p) => !options.quickRetry || (p.attempts ?? 0) < QUICK_RETRY_ATTEMPTS)
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  if (!photos.length) return;
  console.log(`[Sync] Processing ${photos.length} pending photo uploads...`);
  for (const photo of photos) {
    // Every path begins with the shop the photo belongs to; a logo's folder is "logo".
    const extension = /\.([A-Za-z0-9]+)$/.exec(photo.filename)?.[1] ?? "png";
    const path = photo.storage_path || photoPath(photo.shop_id, photo.repair_id, extension);
    try {
      if (!photo.storage_path) {
        const up = await supabase.storage.from(photo.bucket).upload(path, photo.blob, {
          cacheControl: "3600",
          upsert: false,
          // A stored blob may come back from the local database without its type.
          contentType: photo.blob.type || imageTypeOf(photo.filename),
        });
        if (up.error) throw new Error(up.error.message);
        // Once stored, a retry only writes the link record, never a second copy of the file.
        await db.pendingPhotos.update(photo.id, { storage_path: path });
      }
      const url = supabase.storage.from(photo.bucket).getPublicUrl(path).data.publicUrl;
      const failure = await recordUpload(photo, path, url);
      if (failure) throw new Error(failure);
      await db.pendingPhotos.delete(photo.id);
      console.log(`[Sync] Photo uploaded: ${path}`);
    } catch (error) {
      const message = errorMessage(error);
      console.warn("[Sync] Photo upload failed:", message);
      await db.pendingPhotos.update(photo.id, { attempts: (photo.attempts ?? 0) + 1, error: message });
      if ((photo.attempts ?? 0) + 1 === QUICK_RETRY_ATTEMPTS)
        console.warn(`[Sync] Photo ${photo.id} failed ${QUICK_RETRY_ATTEMPTS} times; it is tried again with each full sync`);
    }
  }
}

/** The photos of one record still waiting on this device, oldest first. */
export async function pendingPhotosOf(shopId: string, entityId: string, kind: PhotoEntityKind): Promise<PendingPhoto[]> {
  if (!shopId || !entityId) return [];
  const rows = await db.pendingPhotos.where("repair_id").equals(entityId).toArray();
  return rows.filter((p) => p.shop_id === shopId && pendingPhotoKind(p) === kind).sort((a, b) => a.createdAt.localeCompare(b.createdAt));
}

/** Drops a waiting photo of a shop before it is uploaded. */
export async function dropPendingPhoto(shopId: string, id: string): Promise<void> {
  const row = await db.pendingPhotos.get(id);
  if (row && row.shop_id === shopId) await db.pendingPhotos.delete(id);
}
