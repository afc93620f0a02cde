// The card gateways of the till: listed at once from this device, then read from
// the back-end in the background, listed again and registered for the page
// session. Gateways this device knows but the back-end did not give are listed
// and not registered, so a payment on them ends "Gateway not registered". The
// payment apps' callbacks reach their gateway from here.
import { useEffect, useMemo, useRef, useState } from "react";
import { PAYMENT_CALLBACK_EVENT, routeAppCallback, type CallbackGateway } from "../payments/appCallback";
import type { PaymentManager } from "../payments/manager";
import { gatewayChoiceLabel, registerGateways, sessionPaymentManager, type GatewayRow } from "../payments/session";
import { configText, type GatewayConfig } from "../payments/types";
import { fetchTillGateways, tillGatewayRows } from "./tillData";

export interface TillGateway {
  id: string;
  label: string;
}

function callbackGateways(rows: GatewayRow[]): CallbackGateway[] {
  return rows.map((r) => {
    const config = r.config && typeof r.config === "object" ? (r.config as GatewayConfig) : {};
    const redirectUrl = configText(config, "redirectUrl");
    return { id: r.id, provider: r.provider, ...(redirectUrl ? { redirectUrl } : {}) };
  });
}

export function useTillGateways(
  shopId: string | null,
  reloadKey: unknown,
  manager: PaymentManager = sessionPaymentManager(),
): TillGateway[] {
  const [rows, setRows] = useState<GatewayRow[]>([]);
  const registered = useRef<GatewayRow[]>([]);

  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void tillGatewayRows(shopId).then((local) => {
      if (live) setRows((shown) => (shown.length && registered.current.length ? shown : local));
    });
    return () => {
      live = false;
    };
  }, [shopId, reloadKey]);

  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void fetchTillGateways(shopId).then(async (fresh) => {
      if (!fresh || !live) return;
      // Each visit of the till registers them again; a replaced adapter is disposed.
      await registerGateways(manager, fresh);
      registered.current = fresh;
      if (live) setRows(fresh);
    });
    return () => {
      live = false;
    };
  }, [shopId, manager]);

  useEffect(() => {
    const onCallback = (e: Event) => {
      const address = (e as CustomEvent<{ url?: unknown }>).detail?.url;
      if (typeof address !== "string") return;
      void routeAppCallback(manager, address, callbackGateways(registered.current)).then((r) => {
        if (!r) console.warn("[POS] A payment app callback no gateway of this till expects was ignored");
      });
    };
    window.addEventListener(PAYMENT_CALLBACK_EVENT, onCallback);
    return () => window.removeEventListener(PAYMENT_CALLBACK_EVENT, onCallback);
  }, [manager]);

  return useMemo(() => rows.map((r) => ({ id: r.id, label: gatewayChoiceLabel(r) })), [rows]);
}
