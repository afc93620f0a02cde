// The sale input the till's tests start from: a salesperson, no discounts and
// no terminal, with the basket and any field the test cares about laid over it.
import type { BasketLine } from "../basket";
import type { SaleInput } from "../sale";

const formatPounds = (n: number) => `£${n.toFixed(2)}`;

export function saleInput(shopId: string, basket: BasketLine[], extra: Partial<SaleInput> = {}): SaleInput {
  return {
    shopId,
    staff: { id: "st-1", name: "Alex Morgan" },
    basket,
    orderDiscountType: null,
    orderDiscountValue: 0,
    promo: null,
    vatRate: 20,
    method: "cash",
    splitLines: [],
    cashTyped: null,
    gatewaysConfigured: false,
    terminalGatewayId: null,
    drawerSwitches: undefined,
    formatMoney: formatPounds,
    ...extra,
  };
}
