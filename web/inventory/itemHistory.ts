// An item's change history: its newest stock movements and inventory audit
// entries from the back-end, merged newest first. Online only; offline it is
// empty and the page says so.
import { remoteTable, repositories, SLOW_NETWORK_TIMEOUT_MS, withNetworkTimeout, isOnline } from "../data/storage";

export interface HistoryEntry {
  id: string;
  created_at: string;
  previous_stock: number | null;
  new_stock: number | null;
  adjustment: number | null;
  reason: string | null;
  source: string | null;
}

const NEWEST = 50;

export async function loadItemHistory(shopId: string, inventoryId: string): Promise<HistoryEntry[]> {
  if (!isOnline()) return [];
  const [stock, inventory] = await Promise.all([
    withNetworkTimeout(
      repositories.stockAuditLog
        .remote()
        .select("*")
        .eq("shop_id", shopId)
        .eq("inventory_id", inventoryId)
        .order("created_at", { ascending: false })
        .limit(NEWEST),
      SLOW_NETWORK_TIMEOUT_MS,
    ).catch(() => ({ data: null })),
    withNetworkTimeout(
      remoteTable("inventory_audit_log")
        .select("*")
        .eq("shop_id", shopId)
        .eq("inventory_id", inventoryId)
        .order("created_at", { ascending: false })
        .limit(NEWEST),
      SLOW_NETWORK_TIMEOUT_MS,
    ).catch(() => ({ data: null })),
  ]);
  const rows = [...((stock.data ?? []) as Record<string, unknown>[]), ...((inventory.data ?? []) as Record<string, unknown>[])].map(
    (r) => ({
      id: String(r.id),
      created_at: String(r.created_at ?? ""),
      previous_stock: r.previous_stock === null || r.previous_stock === undefined ? null : Number(r.previous_stock),
      new_stock: r.new_stock === null || r.new_stock === undefined ? null : Number(r.new_stock),
      adjustment: r.adjustment === null || r.adjustment === undefined ? null : Number(r.adjustment),
      reason: (r.reason as string | null) ?? null,
      source: (r.source as string | null) ?? (r.event_type as string | null) ?? null,
    }),
  );
  return rows.sort((a, b) => b.created_at.localeCompare(a.created_at));
}
