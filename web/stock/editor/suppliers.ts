// Supplier names already used by the shop's stock items, for the supplier field.
import { isOnline, repositories, SLOW_NETWORK_TIMEOUT_MS, withNetworkTimeout } from "../../data/storage";
import { containsPattern } from "../../shared/backendFilters";

function distinctSorted(values: unknown[]): string[] {
  const names = values.map((v) => (typeof v === "string" ? v.trim() : "")).filter(Boolean);
  return [...new Set(names)].sort((a, b) => a.localeCompare(b));
}

/** Up to 200 names (none typed) or up to 50 containing the text; the local items answer when offline. */
export async function loadSupplierNames(shopId: string, text = ""): Promise<string[]> {
  const typed = text.trim();
  const limit = typed ? 50 : 200;
  if (isOnline()) {
    try {
      let query = repositories.inventory.remote().select("supplier_name").eq("shop_id", shopId).not("supplier_name", "is", null);
      if (typed) query = query.ilike("supplier_name", containsPattern(typed));
      const { data, error } = await withNetworkTimeout(query.order("supplier_name").limit(limit), SLOW_NETWORK_TIMEOUT_MS);
      if (!error && Array.isArray(data)) return distinctSorted(data.map((r) => (r as { supplier_name?: unknown }).supplier_name));
    } catch {
      // The local items stand in.
    }
  }
  const lower = typed.toLowerCase();
  const local = await repositories.inventory.shopRows(shopId);
  return distinctSorted(local.map((i) => i.supplier_name).filter((n) => typeof n === "string" && n.toLowerCase().includes(lower))).slice(
    0,
    limit,
  );
}
