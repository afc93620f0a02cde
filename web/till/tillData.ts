// Reads the till page needs from this device's records.
import { repositories } from "../data/storage";
import { listedGateways, type GatewayRow } from "../payments/session";

/** The shop's card gateways that are not switched off, in their order. */
export async function tillGatewayRows(shopId: string): Promise<GatewayRow[]> {
  const gateways = await repositories.paymentGateways.shopRows(shopId);
  return listedGateways(gateways as unknown as GatewayRow[]);
}
