// The storage handles that tests outside web/data/ may reach: the local database,
// the back-end client (rows as records), the push and the pull, to arrange a case,
// to check what a feature wrote, and to store a photo as the uploader does.
import type { Table } from "dexie";
import { db } from "../db";
import { supabase as typedClient, type RecordsClient } from "../supabase";
import { photoAddresses, photoPath, recordLinkedPhotos, uploadPhotoFile, type LinkedPhotoKind } from "../photos";
import type { StoreRow, SyncedStore } from "../tables";

export { asSyncedRow, db, DB_NAME, DB_UPDATED_EVENT, durableDb, generateUuid, HalvorineDatabase } from "../db";
export { pushSyncQueue } from "../syncPush";
export { mergeServerRows, pullTablesFromServer } from "../syncPull";

/**
 * A local store as a test lays rows into it: each row holds only the columns its case is about (as a
 * row kept by an older version may), and each column it holds is checked against the store's row.
 */
export function seedTable<S extends SyncedStore>(store: S): Table<Partial<StoreRow<S>>, string> {
  return db.table(store);
}

/** The data layer's one client, for tests that seed and read rows by table name as records. */
export const supabase = typedClient as RecordsClient;

/** Stores a picked file for a record as the photo uploader does online, with its link record; gives the stored photo. */
export async function storeLinkedPhoto(kind: LinkedPhotoKind, shopId: string, ownerId: string, file: File) {
  const bucket = kind === "repair" ? "repair-photos" : "inventory-photos";
  const path = photoPath(shopId, ownerId, file.name.split(".").pop() ?? "png");
  const failure = await uploadPhotoFile(bucket, path, file);
  if (failure) throw new Error(failure);
  const [url] = await photoAddresses(bucket, [path]);
  const linkFailure = await recordLinkedPhotos(kind, shopId, ownerId, [{ path, filename: file.name, url }]);
  if (linkFailure) throw new Error(linkFailure);
  return { path, url };
}
