// Payment apps reached through their address schemes: the till navigates to the
// app and waits for its callback, a cancel, or five minutes. One payment waits at
// a time. The callback is matched exactly on the reference this adapter sent.
import {
  configText,
  failed,
  PROVIDER_NAMES,
  toPence,
  toPounds,
  type GatewayConfig,
  type PaymentGatewayAdapter,
  type PaymentRequest,
  type PaymentResult,
  type TerminalInfo,
} from "./types";

export type HandoffProvider = "zettle" | "square" | "sumup";

const APP_TIMEOUT_MS = 300_000;

const TIMEOUT_MESSAGES: Record<HandoffProvider, string> = {
  zettle: "Zettle app did not respond. Make sure the Zettle app is installed.",
  square: "Square app did not respond. Make sure the Square Point of Sale app is installed.",
  sumup: "SumUp app did not respond. Make sure the SumUp app is installed.",
};

type Payload = Record<string, unknown>;

function text(p: Payload, key: string): string | undefined {
  const v = p[key];
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : undefined;
}

/**
 * The id the payment app is given and must echo: the till's transaction id, with the till's
 * unguessable reference of this try after it when there is one, so that a made-up callback
 * cannot name a payment.
 */
function handoffTransactionId(request: Pick<PaymentRequest, "transactionId" | "reference">): string {
  return request.reference && /^[\w-]{16,64}$/.test(request.reference)
    ? `${request.transactionId}-${request.reference}`
    : request.transactionId;
}

/** The provider's own reference for a transaction id. */
function handoffReference(provider: HandoffProvider, transactionId: string): string {
  return provider === "zettle" ? `HV-${transactionId}` : transactionId;
}

export function handoffUrl(provider: HandoffProvider, config: GatewayConfig, request: PaymentRequest): string {
  const e = encodeURIComponent;
  const callback = configText(config, "redirectUrl") || `halvorine://${provider}/callback`;
  const currency = e(request.currency);
  if (provider === "zettle") {
    const ref = handoffReference(provider, handoffTransactionId(request));
    return `zettle://payment/charge?amount=${toPence(request.amount)}&currency=${currency}&reference=${e(ref)}&redirect=${e(callback)}`;
  }
  if (provider === "square") {
    return (
      `square-commerce-v1://payment/create?client_id=${e(configText(config, "applicationId"))}&version=1.3` +
      `&nonce=${e(handoffTransactionId(request))}&amount_money_amount=${toPence(request.amount)}&amount_money_currency_code=${currency}` +
      `&callback_url=${e(callback)}&notes=${e(request.description)}`
    );
  }
  return (
    `sumupmerchant://pay/1.0?affiliate-key=${e(configText(config, "affiliateKey"))}&amount=${toPounds(request.amount).toFixed(2)}` +
    `&currency=${currency}&title=${e(request.description || "Sale")}&transaction-id=${e(handoffTransactionId(request))}&callback=${e(callback)}`
  );
}

function readCallback(provider: HandoffProvider, p: Payload): { reference?: string; success: boolean; error?: string } {
  if (provider === "zettle") {
    return { reference: text(p, "reference"), success: p.success === true || p.result === "success", error: text(p, "error") };
  }
  if (provider === "square") {
    return {
      reference: text(p, "nonce") ?? text(p, "reference"),
      success: p.status === "ok" || p.success === true,
      error: text(p, "error_description"),
    };
  }
  return {
    reference: text(p, "transaction_id") ?? text(p, "reference"),
    success: p.status === "success" || p.success === true,
    error: text(p, "error"),
  };
}

interface Pending {
  transactionId: string;
  reference: string;
  finish: (r: PaymentResult) => void;
  timer: ReturnType<typeof setTimeout>;
}

export class AppHandoffPaymentAdapter implements PaymentGatewayAdapter {
  readonly displayName: string;
  private config: GatewayConfig = {};
  private pending: Pending | null = null;

  constructor(
    readonly provider: HandoffProvider,
    private readonly navigate: (url: string) => void,
  ) {
    this.displayName = PROVIDER_NAMES[provider];
  }

  initialize(config: GatewayConfig): Promise<boolean> {
    this.config = { ...config };
    return Promise.resolve(true);
  }

  isReady(): boolean {
    return true;
  }

  initiatePayment(request: PaymentRequest): Promise<PaymentResult> {
    if (this.pending) return Promise.resolve(failed("error", "Another payment is waiting for the payment app."));
    const reference = handoffReference(this.provider, handoffTransactionId(request));
    return new Promise<PaymentResult>((resolve) => {
      const finish = (r: PaymentResult) => {
        if (this.pending?.reference !== reference) return;
        clearTimeout(this.pending.timer);
        this.pending = null;
        resolve(r);
      };
      const timer = setTimeout(() => finish(failed("error", TIMEOUT_MESSAGES[this.provider], reference)), APP_TIMEOUT_MS);
      this.pending = { transactionId: request.transactionId, reference, finish, timer };
      try {
        this.navigate(handoffUrl(this.provider, this.config, request));
      } catch (e) {
        finish(failed("error", e instanceof Error ? e.message : "Could not open the payment app", reference));
      }
    });
  }

  checkStatus(reference: string): Promise<PaymentResult> {
    // Only a callback proves a payment; without one the outcome is not known.
    if (this.pending && this.pending.reference === reference)
      return Promise.resolve({ success: false, status: "processing", externalReference: reference });
    return Promise.resolve({ success: false, status: "unknown", externalReference: reference });
  }

  cancelTransaction(reference: string): Promise<boolean> {
    const p = this.pending;
    if (!p || (p.reference !== reference && p.transactionId !== reference)) return Promise.resolve(false);
    p.finish(failed("cancelled", "Payment cancelled", p.reference));
    return Promise.resolve(true);
  }

  handleCallback(payload: unknown): Promise<PaymentResult> {
    const p = payload && typeof payload === "object" ? (payload as Payload) : {};
    const cb = readCallback(this.provider, p);
    const pending = this.pending;
    // Exact match on the reference sent; a reference merely containing it is not proof.
    if (!pending || cb.reference !== pending.reference) return Promise.resolve(failed("error", "No matching pending transaction"));
    const result: PaymentResult = cb.success
      ? { success: true, status: "approved", externalReference: pending.reference, receiptData: p }
      : failed("declined", cb.error || "Declined", pending.reference);
    pending.finish(result);
    return Promise.resolve(result);
  }

  discoverTerminals(): Promise<TerminalInfo[]> {
    return Promise.resolve([]);
  }

  dispose(): void {
    const p = this.pending;
    if (p) p.finish(failed("cancelled", "Gateway disposed", p.reference));
  }
}
