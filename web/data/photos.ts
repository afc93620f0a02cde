// The file buckets as the photo uploader and its callers use them. Every stored path begins with the
// id of its shop; "repair-photos" is private, so its photos are shown through signed addresses made
// when they are read, and its link records keep no lasting address.
import { isOnline, type PhotoBucket } from "./db";
import { fileBucket, remoteTable } from "./remote";
import { tableByName } from "./supabase";
import { errorMessage } from "./network";

/** Buckets whose objects are read only through signed addresses. */
const PRIVATE_PHOTO_BUCKETS: readonly PhotoBucket[] = ["repair-photos"];

/** How long a signed address stays valid, in seconds. */
const SIGNED_ADDRESS_SECONDS = 3600;

/** A photo already stored, as the uploader shows it. */
export interface StoredPhoto {
  path: string;
  url: string | null;
  filename: string;
  created_at?: string | null;
}

function randomPart(): string {
  return Math.random().toString(36).slice(2, 10) || "0";
}

/** A fresh storage path: the shop, the record, the time in milliseconds and a random part. */
export function photoPath(shopId: string, entityId: string, extension: string, now: number = Date.now()): string {
  const ext = /^[A-Za-z0-9]{1,8}$/.test(extension) ? extension.toLowerCase() : "jpg";
  return `${shopId}/${entityId}/${now}-${randomPart()}.${ext}`;
}

/** Stores a file without overwriting; answers its error text or null. */
export async function uploadPhotoFile(bucket: PhotoBucket, path: string, file: Blob): Promise<string | null> {
  try {
    const { error } = await fileBucket(bucket).upload(path, file, { cacheControl: "3600", upsert: false });
    return error ? error.message || "Upload failed" : null;
  } catch (error) {
    return errorMessage(error) || "Upload failed";
  }
}

/** Addresses to show stored photos by: signed ones for a private bucket (null where refused), else public ones. */
export async function photoAddresses(bucket: PhotoBucket, paths: readonly string[]): Promise<(string | null)[]> {
  if (!paths.length) return [];
  const files = fileBucket(bucket);
  if (!PRIVATE_PHOTO_BUCKETS.includes(bucket)) return paths.map((p) => files.getPublicUrl(p).data.publicUrl);
  try {
    const { data, error } = await files.createSignedUrls([...paths], SIGNED_ADDRESS_SECONDS);
    if (error || !data) return paths.map(() => null);
    const byPath = new Map(data.map((d) => [d.path, d.signedUrl ?? null]));
    return paths.map((p) => byPath.get(p) ?? null);
  } catch {
    return paths.map(() => null);
  }
}

/** Removes stored files; answers the error text or null. */
export async function removePhotoFiles(bucket: PhotoBucket, paths: readonly string[]): Promise<string | null> {
  try {
    const { error } = await fileBucket(bucket).remove([...paths]);
    return error ? error.message : null;
  } catch (error) {
    return errorMessage(error);
  }
}

/** The records photos are linked to through a link table: repairs and stock items. */
export type LinkedPhotoKind = "repair" | "inventory";

const LINKS = {
  repair: { table: "repair_photos", owner: "repair_id", bucket: "repair-photos" },
  inventory: { table: "inventory_photos", owner: "inventory_id", bucket: "inventory-photos" },
} as const satisfies Record<LinkedPhotoKind, { table: string; owner: string; bucket: PhotoBucket }>;

/** The photos linked to one record, oldest first, each with an address to show it by (signed for a private bucket). */
export async function loadLinkedPhotos(kind: LinkedPhotoKind, shopId: string, ownerId: string): Promise<StoredPhoto[]> {
  // Offline there is no address to show a stored photo by.
  if (!isOnline()) return [];
  const link = LINKS[kind];
  const { data, error } = await tableByName(link.table)
    .select("storage_path, filename, created_at")
    .eq("shop_id", shopId)
    .eq(link.owner, ownerId)
    .order("created_at", { ascending: true });
  if (error || !data) return [];
  const rows = (data as { storage_path: string | null; filename: string | null; created_at: string | null }[]).filter(
    (r): r is typeof r & { storage_path: string } => typeof r.storage_path === "string" && !!r.storage_path,
  );
  const urls = await photoAddresses(
    link.bucket,
    rows.map((r) => r.storage_path),
  );
  return rows.map((r, i) => ({ path: r.storage_path, url: urls[i], filename: r.filename ?? "", created_at: r.created_at }));
}

/** Writes the link records of photos uploaded for a record (or for the intake draft that becomes a repair). */
export async function recordLinkedPhotos(
  kind: LinkedPhotoKind,
  shopId: string,
  ownerId: string,
  photos: readonly { path: string; filename: string; url?: string | null }[],
): Promise<string | null> {
  if (!photos.length) return null;
  const link = LINKS[kind];
  // A private photo is read by signed addresses made when it is shown: no lasting address is kept.
  const keepsUrl = !PRIVATE_PHOTO_BUCKETS.includes(link.bucket);
  const { error } = await tableByName(link.table).insert(
    photos.map((p): Record<string, unknown> => ({
      shop_id: shopId,
      [link.owner]: ownerId,
      storage_path: p.path,
      url: keepsUrl ? (p.url ?? null) : null,
      filename: p.filename,
    })),
  );
  return error ? error.message : null;
}

/** Removes a photo's link record. */
export async function forgetLinkedPhoto(kind: LinkedPhotoKind, shopId: string, path: string): Promise<string | null> {
  const { error } = await remoteTable(LINKS[kind].table).delete().eq("shop_id", shopId).eq("storage_path", path);
  return error ? error.message : null;
}

export const loadRepairPhotos = (shopId: string, repairId: string) => loadLinkedPhotos("repair", shopId, repairId);
