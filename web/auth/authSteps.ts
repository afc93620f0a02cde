// The steps signing in and out take on this device: forgetting the staff session and a previous user's
// data, reading the platform roles, and finding or dropping the stored session.
import { withNetworkTimeout } from "../data/storage";
import { readStored, removeStored, storedKeys, writeStored } from "../shared/storage";
import { LAST_STAFF_ID_KEY, PAGE_STATE_KEY } from "../shared/pageState";
import { forgetClientSession } from "./authService";
import { storeCurrentStaff } from "./currentStaff";
import { checkAdminStatus, clearLocalDatabaseForNewUser, type AdminStatus } from "./dataLinks";
import { findStoredSession, type SessionLike } from "./sessionGate";
import { LAST_USER_KEY, SHOPS_CACHE_KEY, forgetActiveShop } from "./shops";

const ADMIN_TIMEOUT_MS = 4_000;

/** Ends the staff session: the stored staff member and the one the pages hold in memory. */
export function clearStaffTraces(): void {
  storeCurrentStaff(null);
  removeStored("session", PAGE_STATE_KEY, LAST_STAFF_ID_KEY);
}

export async function forgetPreviousUser(userId: string): Promise<void> {
  const last = readStored("local", LAST_USER_KEY);
  if (last && last !== userId) {
    await clearLocalDatabaseForNewUser();
    forgetActiveShop();
    removeStored("local", SHOPS_CACHE_KEY);
  }
  writeStored("local", LAST_USER_KEY, userId);
}

export async function readRoles(): Promise<AdminStatus> {
  try {
    return await withNetworkTimeout(checkAdminStatus(), ADMIN_TIMEOUT_MS, "checkAdminNative_timeout");
  } catch (error) {
    console.warn("[AuthProvider] Admin check failed:", error);
    return { isAdmin: false, isOwner: false };
  }
}

/** Drops the client's stored session from this device without asking the back-end. */
export async function forgetStoredSession(): Promise<void> {
  for (const key of storedKeys("local")) {
    if (key.startsWith("sb-") && key.includes("-auth-token")) removeStored("local", key);
  }
  await forgetClientSession();
}

export function storedSession(): SessionLike | null {
  return findStoredSession(storedKeys("local"), (k) => readStored("local", k));
}
