// Where the settings provider reads the shop's settings row: this device's copy
// and the back-end's.
import { repositories, SLOW_NETWORK_TIMEOUT_MS, withNetworkTimeout } from "../data/storage";
import { fail, ok, type Result } from "../shared/result";

/** The settings row kept on this device, if any. */
export async function readLocalShopSettingsRow(shopId: string): Promise<Record<string, unknown> | undefined> {
  const [row] = await repositories.shopSettings.shopRows(shopId);
  return row;
}

/** The back-end's settings row (null when the shop has none yet). A time-out fails with "network_timeout". */
export async function fetchShopSettingsRow(shopId: string): Promise<Result<Record<string, unknown> | null>> {
  const { data, error } = await withNetworkTimeout(
    repositories.shopSettings.remote().select("*").eq("shop_id", shopId).maybeSingle(),
    SLOW_NETWORK_TIMEOUT_MS,
  );
  return error ? fail(error.message) : ok(data ?? null);
}
