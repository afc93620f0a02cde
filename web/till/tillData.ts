// Reads the till page needs from this device's records.
import { repositories } from "../data/storage";

/** True when the shop has a card gateway that is not switched off. */
export async function cardGatewaysConfigured(shopId: string): Promise<boolean> {
  const gateways = await repositories.paymentGateways.shopRows(shopId);
  return gateways.some((g) => g.enabled !== false);
}
