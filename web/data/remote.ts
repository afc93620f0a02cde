// The back-end tables that have no local store, the file buckets and the
// sign-in service, for the area logic modules that must talk to the back-end
// directly. A table this device mirrors is reached through its repository.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { BackendTable } from "./backendTypes";
import type { Database } from "./rows";
import type { PhotoBucket } from "./db";
import { supabase } from "./supabase";
import type { BackendTableOf, SyncedStore } from "./tables";

export type RemoteOnlyTable = Exclude<BackendTable, BackendTableOf<SyncedStore>>;

/** A back-end table that this device keeps no copy of, typed by the schema. */
export function remoteTable<T extends RemoteOnlyTable>(name: T) {
  return supabase.from(name);
}

/** A file bucket: repair photos, stock photos or the shop's assets. */
export function fileBucket(bucket: PhotoBucket) {
  return supabase.storage.from(bucket);
}

/** The sign-in service: sessions, sign-up, second factor, recovery. */
export const backendAuth: SupabaseClient<Database, "pos">["auth"] = supabase.auth;

/**
 * Hands a new access token to the realtime connection. The client does this itself on sign-in and
 * refresh, but not when a second factor raises the session, so live changes would stay at the first
 * level's token (and see no rows) until the next refresh.
 */
export function setRealtimeToken(accessToken: string): void {
  void supabase.realtime.setAuth(accessToken);
}

/**
 * Deletes a stock item through the back-end procedure that checks the PIN of a manager,
 * administrator or director itself before it deletes (the item's batches, links, photo rows and
 * stock trail go with it). The PIN travels only in this call; the staff member signed in at the
 * till is named so that the back-end counts wrong PINs per person as well as per shop.
 */
export function deleteInventoryItemWithPin(shopId: string, itemId: string, pin: string, staffId: string | null) {
  return supabase.rpc("delete_inventory_item", {
    p_shop_id: shopId,
    p_item_id: itemId,
    p_staff_pin: pin,
    ...(staffId ? { p_staff_id: staffId } : {}),
  });
}

export type { AuthChangeEvent, EmailOtpType, Session } from "@supabase/supabase-js";
