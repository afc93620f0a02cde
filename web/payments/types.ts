// The shapes every card gateway adapter speaks: what the till asks for, what a
// provider answers, and the terminals an adapter can find.
import { roundMoney, toPence } from "../shared/money";

export type GatewayProvider = "test" | "worldpay_nexo" | "zettle" | "square" | "sumup" | "stripe_terminal" | "adyen";

export const PROVIDER_NAMES: Record<GatewayProvider, string> = {
  worldpay_nexo: "Worldpay (Nexo)",
  zettle: "Zettle (PayPal)",
  square: "Square",
  sumup: "SumUp",
  test: "Test Gateway",
  stripe_terminal: "Stripe Terminal",
  adyen: "Adyen",
};

export interface PaymentRequest {
  /** Pounds; adapters send it rounded to pence. */
  amount: number;
  currency: string;
  /** The till's reference: "pending-" or "pending-exchange-" and the time in milliseconds. */
  transactionId: string;
  receiptNumber: string;
  description: string;
  /** The till's unguessable reference for this try; an adapter that can carry one sends it as the provider's reference. */
  reference?: string;
}

export type PaymentStatus = "approved" | "declined" | "cancelled" | "processing" | "waiting_for_card" | "error" | "unknown";

export interface PaymentResult {
  success: boolean;
  status: PaymentStatus;
  /** The provider's or the adapter's reference; kept as the sale's `payment_attempt_id`. */
  externalReference?: string;
  receiptData?: unknown;
  errorMessage?: string;
}

export interface TerminalInfo {
  terminalId: string;
  displayName: string;
  connectionType: "ip" | "cloud";
  connectionAddress: string;
  status: "online" | "offline";
}

export type GatewayConfig = Record<string, unknown>;

export interface PaymentGatewayAdapter {
  readonly provider: GatewayProvider;
  readonly displayName: string;
  initialize(config: GatewayConfig): Promise<boolean>;
  isReady(): boolean;
  /** Waits for the outcome; never throws. */
  initiatePayment(request: PaymentRequest): Promise<PaymentResult>;
  checkStatus(reference: string): Promise<PaymentResult>;
  cancelTransaction(reference: string): Promise<boolean>;
  handleCallback(payload: unknown): Promise<PaymentResult>;
  discoverTerminals(): Promise<TerminalInfo[]>;
  dispose(): void;
}

export function failed(status: PaymentStatus, errorMessage: string, externalReference?: string): PaymentResult {
  return externalReference === undefined
    ? { success: false, status, errorMessage }
    : { success: false, status, errorMessage, externalReference };
}

// Whole pence of an amount in pounds, as every provider that counts pence wants it.
export { toPence };

/** Pounds rounded to pence, for providers that read pounds. */
export function toPounds(amount: number): number {
  return roundMoney(amount);
}

export function configText(config: GatewayConfig, key: string): string {
  const v = config[key];
  return typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "";
}
