// The one gateway registry of the page session, and how the till registers a
// shop's gateways in it. Secrets the back-end keeps write-only never reach these
// rows; the adapters read only the options a till needs.
import { cardAttemptOf, dropCardAttempt, keepCardAttempt, keptCardAttempts, type Tables } from "../data/storage";
import { noteLateResult, type CardAttemptStore } from "./cardPayment";
import { productFactories } from "./gateways";
import { PaymentManager } from "./manager";
import type { GatewayConfig, GatewayProvider, TerminalInfo } from "./types";

export const cardAttempts: CardAttemptStore = { keep: keepCardAttempt, find: cardAttemptOf, drop: dropCardAttempt, all: keptCardAttempts };

let shared: PaymentManager | null = null;

export function sessionPaymentManager(): PaymentManager {
  if (!shared) {
    shared = new PaymentManager(
      productFactories({
        navigate: (url) => window.location.assign(url),
        onLateResult: (reference, result) => {
          noteLateResult({ attempts: cardAttempts }, reference, result);
        },
      }),
    );
  }
  return shared;
}

/** A card gateway: the gateways row, any column but its id and provider possibly missing from a read. */
export type GatewayRow = Pick<Tables<"payment_gateways">, "id" | "provider"> & Partial<Tables<"payment_gateways">>;

/** The enabled gateways in their order, as the till lists them. */
export function listedGateways<T extends GatewayRow>(rows: T[]): T[] {
  return rows.filter((r) => r.enabled !== false).sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0));
}

/** "Name (provider)", the provider's first "_" shown as a space. */
export function gatewayChoiceLabel(row: GatewayRow): string {
  return `${row.display_name || row.provider} (${row.provider.replace("_", " ")})`;
}

/** Registers each listed gateway with its options; answers the ids that are ready. */
export async function registerGateways(manager: PaymentManager, rows: GatewayRow[]): Promise<string[]> {
  const ready: string[] = [];
  for (const row of listedGateways(rows)) {
    const config = row.config && typeof row.config === "object" && !Array.isArray(row.config) ? (row.config as GatewayConfig) : {};
    if (await manager.registerGateway(row.id, row.provider, config)) ready.push(row.id);
  }
  return ready;
}

/** A gateway registered in this page session, as a settings page lists it beside its terminals. */
export interface RegisteredGateway {
  gatewayId: string;
  provider: GatewayProvider;
  displayName: string;
  ready: boolean;
  terminals: TerminalInfo[];
}

/**
 * What the page session's registry holds, for the settings page's list of terminals: each
 * registered gateway with the terminals its adapter can find. Gateways that failed to register
 * are not in it (a payment on them ends "Gateway not registered").
 */
export async function registeredGateways(manager: PaymentManager = sessionPaymentManager()): Promise<RegisteredGateway[]> {
  const out: RegisteredGateway[] = [];
  for (const gatewayId of manager.listRegistered()) {
    const adapter = manager.getGateway(gatewayId);
    if (!adapter) continue;
    out.push({
      gatewayId,
      provider: adapter.provider,
      displayName: adapter.displayName,
      ready: adapter.isReady(),
      terminals: await manager.discoverTerminals(gatewayId),
    });
  }
  return out;
}
