// Product photos in the "inventory-photos" bucket with their `inventory_photos`
// rows, and tile pictures in "shop-assets". Answers are records.
import { errorMessage, fileBucket, generateUuid, isOnline, remoteTable } from "../../data/storage";
import { withSaveTimeout } from "../catalogue";

export const MAX_PRODUCT_PHOTOS = 5;
export const MAX_TILE_PHOTOS = 3;
export const PHOTOS_NEED_NETWORK = "Photos can be attached once this device is back online.";

export interface ProductPhoto {
  storage_path: string;
  url: string;
  filename: string;
}

export type PhotoAnswer = { ok: true; photo: ProductPhoto } | { ok: false; error: string };

function extensionOf(file: { name?: string; type?: string }): string {
  const fromName = /\.([a-z0-9]{1,5})$/i.exec(file.name ?? "")?.[1];
  if (fromName) return fromName.toLowerCase();
  const fromType = /^image\/([a-z0-9]+)/i.exec(file.type ?? "")?.[1];
  return fromType ? fromType.toLowerCase().replace("jpeg", "jpg") : "png";
}

async function store(bucket: "inventory-photos" | "shop-assets", folder: string, file: File): Promise<ProductPhoto> {
  const path = `${folder}/${Date.now()}-${generateUuid().slice(0, 8)}.${extensionOf(file)}`;
  const up = await withSaveTimeout(fileBucket(bucket).upload(path, file, { cacheControl: "3600", upsert: false }));
  if (up.error) throw new Error(up.error.message);
  const url = fileBucket(bucket).getPublicUrl(path).data.publicUrl;
  return { storage_path: path, url, filename: file.name || path.split("/").pop()! };
}

/** Uploads one photo of a stock item (or of a form whose item does not exist yet) and records it. */
export async function uploadInventoryPhoto(shopId: string, ownerId: string, file: File): Promise<PhotoAnswer> {
  if (!isOnline()) return { ok: false, error: PHOTOS_NEED_NETWORK };
  try {
    const photo = await store("inventory-photos", `${shopId}/${ownerId}`, file);
    const { error } = await withSaveTimeout(
      remoteTable("inventory_photos").insert({
        shop_id: shopId,
        inventory_id: ownerId,
        storage_path: photo.storage_path,
        url: photo.url,
        filename: photo.filename,
      }),
    );
    if (error) throw new Error(error.message);
    return { ok: true, photo };
  } catch (error) {
    return { ok: false, error: errorMessage(error) || "The photo could not be uploaded." };
  }
}

export async function listInventoryPhotos(shopId: string, inventoryId: string): Promise<ProductPhoto[]> {
  if (!isOnline()) return [];
  try {
    const { data, error } = await withSaveTimeout(
      remoteTable("inventory_photos")
        .select("storage_path, url, filename")
        .eq("shop_id", shopId)
        .eq("inventory_id", inventoryId)
        .order("created_at"),
    );
    return error ? [] : ((data ?? []) as ProductPhoto[]);
  } catch {
    return [];
  }
}

export async function removeInventoryPhoto(shopId: string, storagePath: string): Promise<{ ok: boolean; error?: string }> {
  try {
    const { error } = await withSaveTimeout(remoteTable("inventory_photos").delete().eq("shop_id", shopId).eq("storage_path", storagePath));
    if (error) return { ok: false, error: error.message };
    await fileBucket("inventory-photos")
      .remove([storagePath])
      .catch(() => undefined);
    return { ok: true };
  } catch (error) {
    return { ok: false, error: errorMessage(error) };
  }
}

/** Hands the photos uploaded under the form's own id to the item that was created from it. */
export async function moveInventoryPhotos(shopId: string, fromId: string, toId: string): Promise<void> {
  try {
    const { error } = await withSaveTimeout(
      remoteTable("inventory_photos").update({ inventory_id: toId }).eq("shop_id", shopId).eq("inventory_id", fromId),
    );
    if (error) console.warn("[POS] Moving product photos failed:", error.message);
  } catch (error) {
    console.warn("[POS] Moving product photos failed:", errorMessage(error));
  }
}

/** A tile picture in the shop's assets. */
export async function uploadTilePicture(shopId: string, file: File): Promise<PhotoAnswer> {
  if (!isOnline()) return { ok: false, error: PHOTOS_NEED_NETWORK };
  try {
    return { ok: true, photo: await store("shop-assets", `${shopId}/tiles`, file) };
  } catch (error) {
    return { ok: false, error: errorMessage(error) || "The photo could not be uploaded." };
  }
}
