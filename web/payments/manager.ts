// The registry of card gateways for the page session: one adapter per configured
// gateway, made by the factory of its provider. Providers without a factory here
// (a provider no real adapter serves yet) are refused, so a payment on them ends
// "Gateway not registered" rather than in a simulated approval.
import {
  failed,
  type GatewayConfig,
  type PaymentGatewayAdapter,
  type PaymentRequest,
  type PaymentResult,
  type TerminalInfo,
} from "./types";

export type AdapterFactory = () => PaymentGatewayAdapter;
export type AdapterFactories = Partial<Record<string, AdapterFactory>>;

export const NOT_REGISTERED = "Gateway not registered";

export class PaymentManager {
  private readonly adapters = new Map<string, PaymentGatewayAdapter>();

  constructor(
    private readonly factories: AdapterFactories,
    private readonly log: (message: string) => void = (m) => console.warn(m),
  ) {}

  async registerGateway(gatewayId: string, provider: string, config: GatewayConfig | null | undefined): Promise<boolean> {
    const make = Object.prototype.hasOwnProperty.call(this.factories, provider) ? this.factories[provider] : undefined;
    if (!make) {
      this.log(`[PaymentManager] No adapter for provider: ${provider}`);
      return false;
    }
    const adapter = make();
    let ready = false;
    try {
      ready = await adapter.initialize(config ?? {});
    } catch {
      ready = false;
    }
    if (!ready) {
      adapter.dispose();
      this.log(`[PaymentManager] Failed to initialise ${provider}`);
      return false;
    }
    const old = this.adapters.get(gatewayId);
    this.adapters.set(gatewayId, adapter);
    // The replaced adapter would otherwise keep its socket and reconnect timers.
    if (old && old !== adapter) old.dispose();
    return true;
  }

  unregisterGateway(gatewayId: string): void {
    const a = this.adapters.get(gatewayId);
    this.adapters.delete(gatewayId);
    a?.dispose();
  }

  getGateway(gatewayId: string): PaymentGatewayAdapter | undefined {
    return this.adapters.get(gatewayId);
  }

  isReady(gatewayId: string): boolean {
    return this.adapters.get(gatewayId)?.isReady() ?? false;
  }

  listRegistered(): string[] {
    return [...this.adapters.keys()];
  }

  clear(): void {
    const all = [...this.adapters.values()];
    this.adapters.clear();
    for (const a of all) a.dispose();
  }

  private async forward(gatewayId: string, run: (a: PaymentGatewayAdapter) => Promise<PaymentResult>): Promise<PaymentResult> {
    const a = this.adapters.get(gatewayId);
    if (!a) return failed("error", NOT_REGISTERED);
    try {
      return await run(a);
    } catch (e) {
      return failed("error", e instanceof Error && e.message ? e.message : "Payment failed");
    }
  }

  initiatePayment(gatewayId: string, request: PaymentRequest): Promise<PaymentResult> {
    return this.forward(gatewayId, (a) => a.initiatePayment(request));
  }

  checkStatus(gatewayId: string, reference: string): Promise<PaymentResult> {
    return this.forward(gatewayId, (a) => a.checkStatus(reference));
  }

  handleCallback(gatewayId: string, payload: unknown): Promise<PaymentResult> {
    return this.forward(gatewayId, (a) => a.handleCallback(payload));
  }

  async cancelTransaction(gatewayId: string, reference: string): Promise<boolean> {
    const a = this.adapters.get(gatewayId);
    if (!a) return false;
    try {
      return await a.cancelTransaction(reference);
    } catch {
      return false;
    }
  }

  async discoverTerminals(gatewayId: string): Promise<TerminalInfo[]> {
    const a = this.adapters.get(gatewayId);
    if (!a) return [];
    try {
      return await a.discoverTerminals();
    } catch {
      return [];
    }
  }
}
