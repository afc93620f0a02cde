// Reads the till page needs from this device's records.
import { isOnline, repositories, SLOW_NETWORK_TIMEOUT_MS, withNetworkTimeout } from "../data/storage";
import { listedGateways, type GatewayRow } from "../payments/session";

/** The shop's card gateways that are not switched off, in their order. */
export async function tillGatewayRows(shopId: string): Promise<GatewayRow[]> {
  const gateways = await repositories.paymentGateways.shopRows(shopId);
  return listedGateways(gateways as GatewayRow[]);
}

// The columns a till reads: never the names of the kept secrets, which stay with the settings page.
const GATEWAY_COLUMNS = "id, shop_id, provider, display_name, enabled, sort_order, config, created_at, updated_at";

/**
 * The shop's enabled gateways as the back-end holds them (within 4 s), stored on
 * this device as synced; null when offline or when the back-end did not answer.
 */
export async function fetchTillGateways(shopId: string): Promise<GatewayRow[] | null> {
  if (!isOnline()) return null;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.paymentGateways
        .remote()
        .select(GATEWAY_COLUMNS)
        .eq("shop_id", shopId)
        // A gateway without a stored answer counts as enabled, as in the local list.
        .not("enabled", "is", false)
        .order("sort_order", { ascending: true }),
      SLOW_NETWORK_TIMEOUT_MS,
    );
    if (error || !Array.isArray(data)) return null;
    await repositories.paymentGateways.storeSynced(data, { notify: false });
    return listedGateways(data);
  } catch (e) {
    console.warn("[POS] Card gateways not read from the back-end:", e instanceof Error ? e.message : e);
    return null;
  }
}
