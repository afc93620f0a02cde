// A scripted adapter for tests only: it answers what the test tells it to and
// counts what it was asked. It is never part of the shipped factories.
import {
  failed,
  type GatewayConfig,
  type PaymentGatewayAdapter,
  type PaymentRequest,
  type PaymentResult,
  type TerminalInfo,
} from "./types";

export class ScriptedAdapter implements PaymentGatewayAdapter {
  readonly provider = "test" as const;
  readonly displayName = "Test Gateway";
  ready = false;
  disposed = 0;
  requests: PaymentRequest[] = [];
  next: PaymentResult = { success: true, status: "approved", externalReference: "REF-1" };

  constructor(private readonly readyOnInit = true) {}

  initialize(_config: GatewayConfig): Promise<boolean> {
    this.ready = this.readyOnInit;
    return Promise.resolve(this.ready);
  }
  isReady(): boolean {
    return this.ready;
  }
  initiatePayment(request: PaymentRequest): Promise<PaymentResult> {
    this.requests.push(request);
    return Promise.resolve(this.next);
  }
  checkStatus(reference: string): Promise<PaymentResult> {
    return Promise.resolve(failed("unknown", "Not known", reference));
  }
  cancelTransaction(): Promise<boolean> {
    return Promise.resolve(true);
  }
  handleCallback(): Promise<PaymentResult> {
    return Promise.resolve(failed("unknown", "No callback"));
  }
  discoverTerminals(): Promise<TerminalInfo[]> {
    return Promise.resolve([]);
  }
  dispose(): void {
    this.disposed += 1;
    this.ready = false;
  }
}
