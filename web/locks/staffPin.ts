// Staff PIN checks against the bcrypt hashes of the shop's staff rows, local first.
import bcrypt from "bcryptjs";
import { repositories, withNetworkTimeout, writeTogether } from "../data/storage";

export interface PinStaff {
  id: string;
  first_name: string;
  last_name: string;
  role: string;
  pin_code_hash?: string | null;
}

export interface StaffPinResult {
  valid: boolean;
  staff?: { id: string; first_name: string; last_name: string; role: string };
  error?: string;
}

const STAFF_COLUMNS = "id, first_name, last_name, role, pin_code_hash";

export async function verifyStaffPinAgainstList(pin: string, list: PinStaff[], staffId?: string): Promise<StaffPinResult> {
  const candidates = staffId ? list.filter((s) => s.id === staffId) : list;
  for (const member of candidates) {
    if (!member.pin_code_hash) continue;
    if (await bcrypt.compare(pin, member.pin_code_hash)) {
      const { id, first_name, last_name, role } = member;
      return { valid: true, staff: { id, first_name, last_name, role } };
    }
  }
  return { valid: false };
}

function toPinStaff(row: Record<string, unknown>): PinStaff {
  return {
    id: String(row.id),
    first_name: String(row.first_name ?? ""),
    last_name: String(row.last_name ?? ""),
    role: typeof row.role === "string" && row.role ? row.role : "sales",
    pin_code_hash: typeof row.pin_code_hash === "string" ? row.pin_code_hash : null,
  };
}

/** The shop's active staff from the local store. */
export async function readLocalActiveStaff(shopId: string): Promise<PinStaff[]> {
  const rows = await repositories.staff.shopRows(shopId);
  return rows.filter((r) => r.is_active !== false).map(toPinStaff);
}

/** Keeps staff read from the back-end here as synced; a member with a change of this device's waiting is left alone. */
export async function storeFetchedStaff(rows: PinStaff[], shopId: string): Promise<void> {
  await writeTogether(
    ["staff"],
    async (w) => {
      for (const row of rows) {
        const local = await w.get("staff", row.id);
        if (local?._syncStatus === "pending") continue;
        await w.storeSynced("staff", [{ ...(local ?? {}), ...row, shop_id: shopId, is_active: true }]);
      }
    },
    { notify: false, push: false },
  );
}

export async function readBackendActiveStaff(shopId: string, timeoutMs: number): Promise<PinStaff[]> {
  const { data, error } = await withNetworkTimeout(
    repositories.staff.remote().select(STAFF_COLUMNS).eq("shop_id", shopId).eq("is_active", true),
    timeoutMs,
  );
  if (error) throw new Error(error.message);
  return ((data ?? []) as Record<string, unknown>[]).map(toPinStaff);
}

export async function verifyStaffPinNative(pin: string, shopId: string, staffId?: string): Promise<StaffPinResult> {
  let list: PinStaff[] = [];
  let source = "local";
  try {
    list = await readLocalActiveStaff(shopId);
  } catch (error) {
    console.warn("[NativeStaffPin] Local staff read failed:", error);
  }
  if (staffId) list = list.filter((s) => s.id === staffId);
  if (list.length === 0) {
    source = "local, supabase";
    try {
      list = await readBackendActiveStaff(shopId, 1_500);
      if (staffId) list = list.filter((s) => s.id === staffId);
    } catch (error) {
      console.warn("[NativeStaffPin] Supabase fallback failed:", error);
    }
  }
  if (list.length === 0) {
    console.warn(`[NativeStaffPin] No staff found (source: ${source})`);
    return { valid: false };
  }
  try {
    return await verifyStaffPinAgainstList(pin, list, staffId);
  } catch (error) {
    console.warn("[NativeStaffPin] PIN verify error:", error);
    return { valid: false, error: "Unable to verify" };
  }
}
