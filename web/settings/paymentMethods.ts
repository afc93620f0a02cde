// Payment methods offered at the till and which of them open the cash drawer.
import { DEFAULT_ENABLED_PAYMENT_METHODS, DEFAULT_OPEN_DRAWER_METHODS } from "./settingsKeys";

export type PaymentMethod = "card" | "cash" | "mixed" | "transfer" | "invoice";

export const PAYMENT_METHODS: { value: PaymentMethod; label: string }[] = [
  { value: "card", label: "Card" },
  { value: "cash", label: "Cash" },
  { value: "mixed", label: "Split" },
  { value: "transfer", label: "Bank" },
  { value: "invoice", label: "Invoice" },
];

export function normalizePaymentMethod(method: string | null | undefined): PaymentMethod {
  const m = (method ?? "").toLowerCase();
  if (m === "cash" || m === "mixed" || m === "transfer" || m === "invoice" || m === "card") return m;
  if (m === "bank") return "transfer";
  return "card";
}

function asSwitches(value: unknown, defaults: Record<string, boolean>): Record<string, boolean> {
  let v = value;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      v = null;
    }
  }
  const out = { ...defaults };
  if (v && typeof v === "object" && !Array.isArray(v)) {
    for (const [k, on] of Object.entries(v as Record<string, unknown>)) if (typeof on === "boolean") out[k] = on;
  }
  return out;
}

/** Which methods are shown at checkout, method by method, with the defaults for missing ones. */
export function shownMethodSwitches(value: unknown): Record<string, boolean> {
  return asSwitches(value, DEFAULT_ENABLED_PAYMENT_METHODS);
}

/** Which methods open the cash drawer (and `terminal`), with the defaults for missing ones. */
export function drawerMethodSwitches(value: unknown): Record<string, boolean> {
  return asSwitches(value, DEFAULT_OPEN_DRAWER_METHODS);
}

export function getEnabledPaymentMethods(value: unknown): { value: PaymentMethod; label: string }[] {
  const switches = asSwitches(value, DEFAULT_ENABLED_PAYMENT_METHODS);
  const enabled = PAYMENT_METHODS.filter((m) => switches[m.value]);
  return enabled.length > 0 ? enabled : [PAYMENT_METHODS[0]];
}

export function resolveDefaultPaymentMethod(method: string | null | undefined, enabled: unknown): PaymentMethod {
  const list = getEnabledPaymentMethods(enabled);
  const wanted = normalizePaymentMethod(method);
  if (list.some((m) => m.value === wanted)) return wanted;
  return list[0]?.value ?? "card";
}

export function shouldOpenCashDrawer(
  method: string | null | undefined,
  drawerSwitches: unknown,
  details?: { cash_amount?: number | null } | null,
): boolean {
  const switches = asSwitches(drawerSwitches, DEFAULT_OPEN_DRAWER_METHODS);
  const m = (method ?? "").toLowerCase();
  if (m === "mixed") return Number(details?.cash_amount ?? 0) !== 0 && switches.mixed === true;
  if (m === "terminal") return switches.terminal === true || switches.card === true;
  return switches[normalizePaymentMethod(m)] === true;
}
