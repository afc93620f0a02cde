// The way back from a payment app: the address the app opens when it is done
// ("halvorine://<provider>/callback?…", or the gateway's own redirect address)
// is read into the callback fields and handed to the gateway of that provider,
// which matches it on the reference it sent. The desktop shell tells the page
// of such an address with the window event below.
import type { PaymentManager } from "./manager";
import type { PaymentResult } from "./types";

export const PAYMENT_CALLBACK_EVENT = "halvorine-payment-callback";

const APP_PROVIDERS = ["zettle", "square", "sumup"] as const;
type AppProvider = (typeof APP_PROVIDERS)[number];

export interface CallbackGateway {
  id: string;
  provider: string;
  /** The gateway's configured redirect address, when it has one. */
  redirectUrl?: string;
}

/** The query of a callback address as the adapters read it ("true"/"false" as booleans). */
function callbackPayload(url: URL): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of url.searchParams) out[k] = v === "true" ? true : v === "false" ? false : v;
  return out;
}

function sameAddress(url: URL, redirect: string): boolean {
  try {
    const r = new URL(redirect);
    return r.protocol === url.protocol && r.host === url.host && r.pathname.replace(/\/+$/, "") === url.pathname.replace(/\/+$/, "");
  } catch {
    return false;
  }
}

/** Which gateway a callback address belongs to: its own redirect address first, else the default one of its provider. */
export function callbackGateway(address: string, gateways: readonly CallbackGateway[]): CallbackGateway | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  const own = gateways.find((g) => g.redirectUrl && sameAddress(url, g.redirectUrl));
  if (own) return own;
  const provider = url.protocol === "halvorine:" && url.pathname.replace(/\/+$/, "") === "/callback" ? url.hostname : "";
  if (!(APP_PROVIDERS as readonly string[]).includes(provider)) return null;
  return gateways.find((g) => g.provider === (provider as AppProvider) && !g.redirectUrl) ?? null;
}

/** Hands a callback address to its gateway; null when no app gateway of this till owns it. */
export async function routeAppCallback(
  manager: Pick<PaymentManager, "handleCallback">,
  address: string,
  gateways: readonly CallbackGateway[],
): Promise<PaymentResult | null> {
  const gateway = callbackGateway(address, gateways);
  if (!gateway) return null;
  return manager.handleCallback(gateway.id, callbackPayload(new URL(address)));
}
