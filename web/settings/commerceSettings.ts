// Settings → Commerce: the checkout's methods and drawer switches (in the settings form) and the
// shop's card-payment gateways, whose secret fields are write-only.
import { shownBackendError } from "../data/backendErrors";
import { repositories } from "../data/storage";
import type { GatewayRow } from "../payments/session";
import type { Json } from "../data/backendTypes";
import { drawerMethodSwitches, PAYMENT_METHODS, resolveDefaultPaymentMethod, shownMethodSwitches } from "./paymentMethods";
import type { SettingsForm } from "./settingsForm";
import { fail, ok, type Result } from "../shared/result";

/** The form after "Show in POS" is flipped; the last shown method cannot be hidden. */
export function toggleShownMethod(form: SettingsForm, method: string): SettingsForm {
  const shown = shownMethodSwitches(form.pos_enabled_payment_methods);
  if (shown[method] && !PAYMENT_METHODS.some((m) => m.value !== method && shown[m.value])) return form;
  const next = { ...shown, [method]: !shown[method] };
  return {
    ...form,
    pos_enabled_payment_methods: next,
    default_pos_payment_method: resolveDefaultPaymentMethod(String(form.default_pos_payment_method ?? ""), next),
  };
}

/** The form after "Open till drawer" is flipped; card also carries the terminal's switch. */
export function toggleDrawerMethod(form: SettingsForm, method: string): SettingsForm {
  const drawer = drawerMethodSwitches(form.open_drawer_on_payment_methods);
  const next = { ...drawer, [method]: !drawer[method] };
  if (method === "card") next.terminal = next.card;
  return { ...form, open_drawer_on_payment_methods: next };
}

export function setDefaultMethod(form: SettingsForm, method: string): SettingsForm {
  return shownMethodSwitches(form.pos_enabled_payment_methods)[method] ? { ...form, default_pos_payment_method: method } : form;
}

export interface GatewayField {
  key: string;
  label: string;
  kind: "text" | "password" | "url" | "number";
}

const f = (label: string, key: string, kind: GatewayField["kind"] = "text"): GatewayField => ({ key, label, kind });

export const GATEWAY_PROVIDERS: readonly { key: string; name: string; fields: readonly GatewayField[] }[] = [
  {
    key: "worldpay_nexo",
    name: "Worldpay (Nexo)",
    fields: [
      f("API Key", "apiKey"),
      f("API Secret", "apiSecret", "password"),
      f("Merchant ID", "merchantId"),
      f("Terminal ID", "terminalId"),
      f("Relay / Cloud URL", "relayUrl", "url"),
    ],
  },
  {
    key: "zettle",
    name: "Zettle (PayPal)",
    fields: [f("Client ID", "clientId"), f("Organization ID", "organizationId"), f("Redirect URL", "redirectUrl", "url")],
  },
  {
    key: "square",
    name: "Square",
    fields: [f("Application ID", "applicationId"), f("Location ID", "locationId"), f("Redirect URL", "redirectUrl", "url")],
  },
  {
    key: "sumup",
    name: "SumUp",
    fields: [f("Affiliate Key", "affiliateKey"), f("Merchant Code", "merchantCode"), f("Redirect URL", "redirectUrl", "url")],
  },
  { key: "stripe_terminal", name: "Stripe Terminal", fields: [f("Publishable Key", "publishableKey")] },
  {
    key: "adyen",
    name: "Adyen",
    fields: [f("API Key", "apiKey", "password"), f("Merchant Account", "merchantAccount"), f("Environment", "environment")],
  },
  {
    key: "test",
    name: "Test Gateway (Dev)",
    fields: [f("Approve Delay (ms)", "approveDelayMs", "number"), f("Fail Rate (0-1)", "failRate", "number")],
  },
];

/** The provider's secret fields: shown as password fields, sent only when typed, never read back. */
function gatewaySecretKeys(provider: string): string[] {
  return (GATEWAY_PROVIDERS.find((p) => p.key === provider)?.fields ?? []).filter((x) => x.kind === "password").map((x) => x.key);
}

/**
 * A gateway as the settings page holds it: its configuration without any secret value;
 * `config_secrets_set` names the secret fields the back-end keeps.
 */
export type HeldGateway = GatewayRow & { config: Record<string, unknown> };

/** A gateway as the page may hold it: its configuration without any secret value. */
function withoutGatewaySecrets(row: Record<string, unknown>): HeldGateway {
  const config = { ...((row.config as Record<string, unknown> | null) ?? {}) };
  for (const key of gatewaySecretKeys(String(row.provider ?? ""))) delete config[key];
  // The row comes from storage or the back-end as columns; its config is rebuilt here.
  return { ...(row as GatewayRow), config };
}

export interface GatewayDraft {
  id?: string;
  provider: string;
  display_name: string;
  enabled: boolean;
  /** Plain fields, as edited. */
  config: Record<string, unknown>;
  /** Secret fields typed in this edit; empty ones keep the kept value. */
  secrets: Record<string, string>;
}

/** The row to write: the plain fields and only the secrets typed now. */
export interface GatewayWrite {
  shop_id: string;
  provider: string;
  display_name: string;
  enabled: boolean;
  config: { [key: string]: Json };
}

export function gatewayWrite(shopId: string, draft: GatewayDraft): GatewayWrite {
  const config = { ...draft.config } as { [key: string]: Json };
  for (const key of gatewaySecretKeys(draft.provider)) {
    delete config[key];
    const typed = draft.secrets[key]?.trim();
    if (typed) config[key] = typed;
  }
  return { shop_id: shopId, provider: draft.provider, display_name: draft.display_name.trim(), enabled: draft.enabled, config };
}

export async function loadGateways(shopId: string): Promise<HeldGateway[]> {
  const { data, error } = await repositories.paymentGateways.remote().select("*").eq("shop_id", shopId).order("sort_order");
  if (error) throw new Error(error.message);
  return ((data ?? []) as Record<string, unknown>[]).map(withoutGatewaySecrets);
}

export async function saveGateway(shopId: string, draft: GatewayDraft, count: number): Promise<Result> {
  if (!draft.display_name.trim()) return fail("Display name is required");
  const row = gatewayWrite(shopId, draft);
  const remote = repositories.paymentGateways.remote();
  const { error } = draft.id
    ? await remote.update(row).eq("id", draft.id).eq("shop_id", shopId)
    : await remote.insert({ ...row, sort_order: count });
  return error ? fail(shownBackendError(error)) : ok();
}

export async function setGatewayEnabled(shopId: string, id: string, enabled: boolean): Promise<void> {
  await repositories.paymentGateways.remote().update({ enabled }).eq("id", id).eq("shop_id", shopId);
}

export async function deleteGateway(shopId: string, id: string): Promise<void> {
  await repositories.paymentGateways.remote().delete().eq("id", id).eq("shop_id", shopId);
}

/** A terminal registered for the shop, as the Commerce tab lists it. */
export interface TerminalRow {
  id: string;
  display_name: string | null;
  status: string | null;
  connection_type: string | null;
  terminal_id: string | null;
  connection_address: string | null;
}

/** The shop's terminals by name; a back-end without the link columns still lists them, without those. */
export async function loadTerminals(shopId: string): Promise<TerminalRow[]> {
  const { data, error } = await repositories.paymentTerminals.remote().select("*").eq("shop_id", shopId).order("display_name");
  if (error) throw new Error(error.message);
  return ((data ?? []) as Record<string, unknown>[]).map((r) => ({
    id: String(r.id),
    display_name: (r.display_name as string | null) ?? null,
    status: (r.status as string | null) ?? null,
    connection_type: (r.connection_type as string | null) ?? null,
    terminal_id: (r.terminal_id as string | null) ?? null,
    connection_address: (r.connection_address as string | null) ?? null,
  }));
}

const CONNECTION_MARKS: Record<string, string> = { ip: "IP", websocket: "WS", bluetooth: "BT", usb: "USB" };

/** The short mark drawn for a terminal's kind of link. */
export function connectionIcon(type: string | null | undefined): string {
  return CONNECTION_MARKS[type ?? ""] ?? "?";
}
