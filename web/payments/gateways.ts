// The adapters this application ships, by provider. "stripe_terminal" and
// "adyen" have none yet, and no provider gets a simulated one: registering them
// is refused, so no payment is ever approved without a terminal or provider answer.
import { AppHandoffPaymentAdapter } from "./appHandoff";
import type { AdapterFactories } from "./manager";
import { WorldpayNexoAdapter, type NexoDeps } from "./nexo";

export interface GatewayDeps extends NexoDeps {
  navigate: (url: string) => void;
}

export function productFactories(deps: GatewayDeps): AdapterFactories {
  return {
    worldpay_nexo: () => new WorldpayNexoAdapter(deps),
    zettle: () => new AppHandoffPaymentAdapter("zettle", deps.navigate),
    square: () => new AppHandoffPaymentAdapter("square", deps.navigate),
    sumup: () => new AppHandoffPaymentAdapter("sumup", deps.navigate),
  };
}
