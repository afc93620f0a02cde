// A card terminal spoken to in the nexo retail protocol over a WebSocket, either
// directly on the shop network or through a relay. Every payment carries a fresh
// unguessable service id; a reply counts only when it names that service id and
// the terminal the request was sent to. An answer that arrives after the till
// stopped waiting (cancel, time-out, dropped connection) is kept, so the till can
// ask before it lets staff try the card again.
import { generateUuid } from "../shared/ids";
import {
  configText,
  failed,
  PROVIDER_NAMES,
  toPounds,
  type GatewayConfig,
  type PaymentGatewayAdapter,
  type PaymentRequest,
  type PaymentResult,
  type TerminalInfo,
} from "./types";

/** The part of a browser WebSocket the adapter uses. */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
}

export interface NexoDeps {
  /** Opens a WebSocket offering these subprotocols. */
  openSocket?: (url: string, protocols: string[]) => SocketLike | null;
  fetch?: (url: string, init?: RequestInit) => Promise<Response>;
  log?: (message: string, detail?: unknown) => void;
  /** Told of an approval that came after the till stopped waiting for it. */
  onLateResult?: (reference: string, result: PaymentResult) => void;
  newReference?: () => string;
}

const OPEN = 1;
const CONNECT_TIMEOUT_MS = 5_000;
const PAYMENT_TIMEOUT_MS = 120_000;
const STATUS_TIMEOUT_MS = 10_000;
const MAX_RECONNECTS = 5;
export const TIMEOUT_MESSAGE = "Timeout waiting for terminal";
export const CONNECTION_LOST =
  "The connection to the terminal was lost before it answered. Check the terminal before taking the card again.";

export function reconnectDelay(attempt: number): number {
  return Math.min(1_000 * 2 ** attempt, 30_000);
}

type Json = Record<string, unknown>;

/**
 * The subprotocols the relay's socket is opened with: "nexo", and the relay key as "bearer." and the
 * key in base64url, since a page's socket cannot send an Authorization header.
 */
function relayProtocols(key: string): string[] {
  if (!key) return ["nexo"];
  const bytes = new TextEncoder().encode(key);
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  const encoded = btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return ["nexo", `bearer.${encoded}`];
}

/** The relay's socket address: an http(s) relay address names the same place as ws(s). */
function socketAddress(url: string): string {
  return url.replace(/^http(s?):\/\//i, "ws$1://");
}

function str(v: unknown): string | undefined {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : undefined;
}

function header(m: Json): Json {
  return m.MessageHeader && typeof m.MessageHeader === "object" ? (m.MessageHeader as Json) : {};
}

/** A nexo answer as the adapter reads it: whose it is and what it says. */
interface Answer {
  reference?: string;
  terminal?: string;
  result: PaymentResult;
}

function readJsonAnswer(m: Json): Answer {
  const h = header(m);
  const reference = str(m.transactionReference) ?? str(m.ServiceID) ?? str(h.ServiceID);
  const terminal = str(m.POIID) ?? str(h.POIID);
  const detail = str(m.errorDetail);
  let result: PaymentResult;
  if (m.result === "Success" || m.status === "approved")
    result = { success: true, status: "approved", externalReference: reference, receiptData: m };
  else if (m.status === "declined" || m.result === "Declined") result = failed("declined", detail || "Card declined", reference);
  else if (m.status === "cancelled" || m.result === "Cancelled") result = failed("cancelled", "Payment cancelled", reference);
  else if (m.status === "processing" || m.status === "waiting_for_card")
    result = failed(m.status, detail || "Payment in progress", reference);
  else result = failed("error", detail || str(m.error) || "Unknown error", reference);
  return { reference, terminal, result };
}

function xmlText(xml: string, tag: string): string | undefined {
  const m = new RegExp(`<${tag}(?:\\s[^>]*)?>([^<]*)</${tag}>`).exec(xml);
  return m ? m[1].trim() : undefined;
}

export function readXmlAnswer(xml: string): Answer {
  const reference = xmlText(xml, "ServiceID");
  const result: PaymentResult =
    xmlText(xml, "Result") === "Success"
      ? { success: true, status: "approved", externalReference: reference, receiptData: xml }
      : failed("declined", "Payment declined", reference);
  return { reference, terminal: xmlText(xml, "POIID"), result };
}

interface Waiting {
  terminal: string;
  /** The till's own transaction id, by which the overlay cancels. */
  transactionId?: string;
  finish: (r: PaymentResult) => void;
  timer: ReturnType<typeof setTimeout>;
}

export class WorldpayNexoAdapter implements PaymentGatewayAdapter {
  readonly provider = "worldpay_nexo" as const;
  readonly displayName = PROVIDER_NAMES.worldpay_nexo;
  private config: GatewayConfig = {};
  private socket: SocketLike | null = null;
  private ready = false;
  private disposed = false;
  private reconnects = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly waiting = new Map<string, Waiting>();
  /** References the till stopped waiting for, with the terminal they went to, and what came later. */
  private readonly abandoned = new Map<string, { terminal: string; late?: PaymentResult }>();
  /** Payments posted to the relay and not answered yet: the wait ends on a cancel or after the time-out. */
  private readonly relayWaiting = new Map<string, { transactionId: string; stop: (r: PaymentResult) => void }>();
  private readonly log: (message: string, detail?: unknown) => void;

  constructor(private readonly deps: NexoDeps = {}) {
    this.log = deps.log ?? ((m, d) => console.warn(m, d ?? ""));
  }

  private get saleId(): string {
    return configText(this.config, "merchantId") || "POS001";
  }
  private get terminalId(): string {
    return configText(this.config, "terminalId") || "DEFAULT";
  }
  private get relayUrl(): string {
    return configText(this.config, "relayUrl");
  }
  private directAddress(): string {
    const port = Number(this.config.terminalPort) > 0 ? Number(this.config.terminalPort) : 8080;
    return `${configText(this.config, "terminalIp")}:${port}`;
  }
  private newReference(): string {
    return this.deps.newReference ? this.deps.newReference() : generateUuid();
  }

  async initialize(config: GatewayConfig): Promise<boolean> {
    this.config = { ...config };
    if (config.useDirectConnection === true && configText(config, "terminalIp")) {
      this.ready = await this.connect(`ws://${this.directAddress()}/nexo`, true);
    } else if (config.useCloud === true && this.relayUrl) {
      this.ready = await this.connect(socketAddress(this.relayUrl), false, relayProtocols(configText(config, "apiKey")));
    } else {
      this.ready = Boolean(configText(config, "apiKey") && configText(config, "merchantId"));
    }
    return this.ready;
  }

  isReady(): boolean {
    return this.ready;
  }

  private connect(url: string, direct: boolean, protocols: string[] = []): Promise<boolean> {
    return new Promise<boolean>((resolve) => {
      let settled = false;
      const settle = (ok: boolean, error?: unknown) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (!ok) {
          this.log(direct ? "[WorldpayNexo] Direct connect failed:" : "[WorldpayNexo] Cloud relay failed:", error);
          if (socket) {
            socket.onclose = null;
            try {
              socket.close();
            } catch {
              // already closed
            }
          }
        }
        resolve(ok);
      };
      const timer = setTimeout(() => settle(false, new Error("WS timeout")), CONNECT_TIMEOUT_MS);
      let socket: SocketLike | null = null;
      try {
        const open =
          this.deps.openSocket ??
          ((u: string, p: string[]) => (typeof WebSocket === "function" ? (new WebSocket(u, p) as SocketLike) : null));
        socket = open(url, protocols);
      } catch (e) {
        settle(false, e);
        return;
      }
      if (!socket) {
        settle(false, new Error("WebSocket not available"));
        return;
      }
      const s = socket;
      s.onopen = () => {
        if (this.disposed) return settle(false, new Error("Gateway disposed"));
        this.socket = s;
        this.ready = true;
        this.reconnects = 0;
        this.log(direct ? "[WorldpayNexo] Direct terminal connected:" : "[WorldpayNexo] Cloud relay connected", direct ? url : undefined);
        settle(true);
      };
      s.onerror = (e) => settle(false, e);
      s.onmessage = (ev) => this.receive(ev.data);
      s.onclose = () => {
        settle(false, new Error("closed"));
        if (this.socket !== s) return;
        this.socket = null;
        this.ready = false;
        this.dropWaiting();
        if (direct) {
          this.log("[WorldpayNexo] Direct connection closed");
          this.scheduleReconnect(url);
        }
      };
    });
  }

  private scheduleReconnect(url: string): void {
    if (this.disposed) return;
    if (this.reconnects >= MAX_RECONNECTS) {
      this.log("[WorldpayNexo] Max reconnect attempts reached");
      return;
    }
    this.reconnects += 1;
    const ms = reconnectDelay(this.reconnects);
    this.log(`[WorldpayNexo] Reconnecting in ${ms}ms (attempt ${this.reconnects})`);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.disposed) return;
      void this.connect(url, true).then((ok) => {
        if (!ok && !this.disposed && !this.socket) this.scheduleReconnect(url);
      });
    }, ms);
  }

  /** A dropped connection may have lost the answer: the payments stop waiting, and a later answer is kept. */
  private dropWaiting(): void {
    for (const [ref, w] of [...this.waiting]) this.endWaiting(ref, w, failed("error", CONNECTION_LOST, ref));
  }

  private endWaiting(ref: string, w: Waiting, result: PaymentResult): void {
    clearTimeout(w.timer);
    this.waiting.delete(ref);
    if (!result.success && result.status !== "declined") this.abandoned.set(ref, { terminal: w.terminal });
    w.finish(result);
  }

  private receive(data: unknown): void {
    const text = typeof data === "string" ? data : data instanceof ArrayBuffer ? new TextDecoder().decode(data) : String(data);
    let answer: Answer;
    try {
      const parsed: unknown = JSON.parse(text);
      if (!parsed || typeof parsed !== "object") return;
      answer = readJsonAnswer(parsed as Json);
    } catch {
      answer = readXmlAnswer(text);
    }
    this.take(answer);
  }

  private take(answer: Answer): void {
    const ref = answer.reference;
    if (!ref) return;
    const w = this.waiting.get(ref);
    if (w) {
      if (answer.terminal !== w.terminal) return;
      if (answer.result.status === "processing" || answer.result.status === "waiting_for_card") return;
      this.endWaiting(ref, w, { ...answer.result, externalReference: ref });
      return;
    }
    const gone = this.abandoned.get(ref);
    if (!gone || answer.terminal !== gone.terminal) return;
    const late = { ...answer.result, externalReference: ref };
    if (late.status === "processing" || late.status === "waiting_for_card") return;
    gone.late = late;
    this.log("[WorldpayNexo] Late terminal answer", { reference: ref, status: late.status });
    this.deps.onLateResult?.(ref, late);
  }

  private headerFor(category: string, serviceId: string): Json {
    return {
      MessageClass: "Service",
      MessageCategory: category,
      MessageType: "Request",
      ServiceID: serviceId,
      SaleID: this.saleId,
      POIID: this.terminalId,
    };
  }

  paymentMessage(request: PaymentRequest, serviceId: string): Json {
    return {
      MessageHeader: this.headerFor("Payment", serviceId),
      PaymentRequest: {
        SaleData: { SaleTransactionID: { TransactionID: request.transactionId, TimeStamp: new Date().toISOString() } },
        PaymentTransaction: { AmountsReq: { Currency: request.currency, RequestedAmount: toPounds(request.amount) } },
      },
    };
  }

  async initiatePayment(request: PaymentRequest): Promise<PaymentResult> {
    if (this.disposed) return failed("error", "Gateway disposed");
    const serviceId = request.reference && /^[\w-]{16,64}$/.test(request.reference) ? request.reference : this.newReference();
    const message = this.paymentMessage(request, serviceId);
    const socket = this.socket;
    if (socket && socket.readyState === OPEN) {
      const terminal = this.terminalId;
      return new Promise<PaymentResult>((resolve) => {
        const timer = setTimeout(() => {
          const w = this.waiting.get(serviceId);
          if (w) this.endWaiting(serviceId, w, failed("error", TIMEOUT_MESSAGE, serviceId));
        }, PAYMENT_TIMEOUT_MS);
        this.waiting.set(serviceId, { terminal, transactionId: request.transactionId, finish: resolve, timer });
        try {
          socket.send(JSON.stringify(message));
        } catch (e) {
          const w = this.waiting.get(serviceId);
          // Not sent: nothing can have been taken, so nothing is kept to watch.
          if (w) {
            clearTimeout(w.timer);
            this.waiting.delete(serviceId);
          }
          resolve(failed("error", e instanceof Error ? e.message : "Could not reach the terminal", serviceId));
        }
      });
    }
    if (this.relayUrl) return this.postToRelay(message, serviceId, request.transactionId);
    return failed("error", "Terminal not connected");
  }

  private relayHeaders(json: boolean): Record<string, string> {
    const h: Record<string, string> = {};
    if (json) h["Content-Type"] = "application/json";
    const key = configText(this.config, "apiKey");
    if (key) h.Authorization = `Bearer ${key}`;
    return h;
  }

  /**
   * Posts the payment and waits for the relay's answer, at most as long as for a terminal's; a cancel
   * or the time-out ends the wait (not the payment, which is then asked about before another card).
   */
  private postToRelay(message: Json, serviceId: string, transactionId: string): Promise<PaymentResult> {
    return new Promise<PaymentResult>((resolve) => {
      const abort = new AbortController();
      let done = false;
      const end = (r: PaymentResult) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        this.relayWaiting.delete(serviceId);
        resolve(r);
      };
      const stop = (r: PaymentResult) => {
        this.abandoned.set(serviceId, { terminal: this.terminalId });
        abort.abort();
        end(r);
      };
      const timer = setTimeout(() => stop(failed("error", TIMEOUT_MESSAGE, serviceId)), PAYMENT_TIMEOUT_MS);
      this.relayWaiting.set(serviceId, { transactionId, stop });
      void this.relayAnswer(message, serviceId, abort.signal).then(end);
    });
  }

  private async relayAnswer(message: Json, serviceId: string, signal: AbortSignal): Promise<PaymentResult> {
    const doFetch = this.deps.fetch ?? ((u: string, i?: RequestInit) => fetch(u, i));
    let reply: Json;
    try {
      const res = await doFetch(this.relayUrl, {
        method: "POST",
        headers: this.relayHeaders(true),
        body: JSON.stringify(message),
        signal,
      });
      if (!res.ok) return failed("error", `Relay answered ${res.status}`, serviceId);
      reply = (await res.json()) as Json;
    } catch (e) {
      // The request may have reached the terminal: keep watching this reference.
      this.abandoned.set(serviceId, { terminal: this.terminalId });
      return failed("error", e instanceof Error && e.message ? e.message : "Relay not reachable", serviceId);
    }
    const answer = readJsonAnswer(reply && typeof reply === "object" ? reply : {});
    if (answer.reference !== serviceId || (answer.terminal !== undefined && answer.terminal !== this.terminalId)) {
      this.abandoned.set(serviceId, { terminal: this.terminalId });
      return failed(
        "unknown",
        "The relay's answer does not name this payment. Check the terminal before taking the card again.",
        serviceId,
      );
    }
    if (answer.result.success) return { ...answer.result, externalReference: serviceId };
    return failed("declined", str(reply.errorDetail) || "Declined", serviceId);
  }

  async checkStatus(reference: string): Promise<PaymentResult> {
    if (this.waiting.has(reference) || this.relayWaiting.has(reference))
      return { success: false, status: "processing", externalReference: reference };
    const known = this.abandoned.get(reference)?.late;
    if (known) return known;
    if (this.relayUrl) {
      const doFetch = this.deps.fetch ?? ((u: string, i?: RequestInit) => fetch(u, i));
      try {
        const res = await doFetch(`${this.relayUrl.replace(/\/+$/, "")}/status/${encodeURIComponent(reference)}`, {
          method: "GET",
          headers: this.relayHeaders(false),
        });
        if (!res.ok) return failed("error", "Status check failed", reference);
        const body = (await res.json()) as Json;
        const status = str(body.status);
        return status === "approved"
          ? { success: true, status: "approved", externalReference: reference, receiptData: body }
          : { success: false, status: (status as PaymentResult["status"]) || "unknown", externalReference: reference };
      } catch {
        return failed("error", "Status check failed", reference);
      }
    }
    const socket = this.socket;
    // A payment this adapter never sent (one from before a reload) is asked about at the configured terminal.
    const gone = this.abandoned.get(reference);
    if (socket && socket.readyState === OPEN) return this.askTerminal(socket, reference, gone?.terminal ?? this.terminalId);
    return { success: false, status: "unknown", externalReference: reference };
  }

  /** Asks the terminal what became of a payment; the reply is taken as any late answer. */
  private askTerminal(socket: SocketLike, reference: string, terminal: string): Promise<PaymentResult> {
    const statusId = this.newReference();
    return new Promise<PaymentResult>((resolve) => {
      const timer = setTimeout(() => {
        this.waiting.delete(statusId);
        resolve({
          success: false,
          status: "unknown",
          externalReference: reference,
          errorMessage: "The terminal did not say what became of the payment.",
        });
      }, STATUS_TIMEOUT_MS);
      this.waiting.set(statusId, {
        terminal,
        timer,
        finish: (r) => {
          this.abandoned.delete(statusId);
          if (r.success || r.status === "declined") {
            const gone = this.abandoned.get(reference);
            if (gone) gone.late = { ...r, externalReference: reference };
          }
          resolve({ ...r, externalReference: reference });
        },
      });
      try {
        socket.send(
          JSON.stringify({
            MessageHeader: { ...this.headerFor("TransactionStatus", statusId) },
            TransactionStatusRequest: { MessageReference: { MessageCategory: "Payment", ServiceID: reference } },
          }),
        );
      } catch {
        clearTimeout(timer);
        this.waiting.delete(statusId);
        resolve({ success: false, status: "unknown", externalReference: reference });
      }
    });
  }

  /** Cancels by the terminal reference or by the till's transaction id that was sent. */
  cancelTransaction(reference: string): Promise<boolean> {
    const posted = [...this.relayWaiting].find(([ref, w]) => ref === reference || w.transactionId === reference);
    if (posted) {
      const [ref, w] = posted;
      // The relay is asked to stop the terminal too; its answer to the payment is no longer awaited.
      const abort = {
        MessageHeader: this.headerFor("Abort", `abort-${Date.now()}`),
        AbortRequest: { MessageReference: { MessageCategory: "Payment", ServiceID: ref } },
      };
      const doFetch = this.deps.fetch ?? ((u: string, i?: RequestInit) => fetch(u, i));
      void Promise.resolve()
        .then(() => doFetch(this.relayUrl, { method: "POST", headers: this.relayHeaders(true), body: JSON.stringify(abort) }))
        .catch(() => undefined);
      w.stop(failed("cancelled", "Cancelled by operator", ref));
      return Promise.resolve(true);
    }
    const found = [...this.waiting].find(
      ([ref, w]) => ref === reference || (w.transactionId !== undefined && w.transactionId === reference),
    );
    if (found) reference = found[0];
    const socket = this.socket;
    if (socket && socket.readyState === OPEN) {
      try {
        socket.send(
          JSON.stringify({
            MessageHeader: this.headerFor("Abort", `abort-${Date.now()}`),
            AbortRequest: { MessageReference: { MessageCategory: "Payment", ServiceID: reference } },
          }),
        );
      } catch {
        // The waiting payment still ends below; a late answer is kept.
      }
    }
    const w = this.waiting.get(reference);
    if (w) this.endWaiting(reference, w, failed("cancelled", "Cancelled by operator", reference));
    return Promise.resolve(true);
  }

  handleCallback(payload: unknown): Promise<PaymentResult> {
    const m = payload && typeof payload === "object" ? (payload as Json) : {};
    this.take(readJsonAnswer(m));
    return Promise.resolve({ success: false, status: "unknown", externalReference: str(m.transactionReference) });
  }

  discoverTerminals(): Promise<TerminalInfo[]> {
    const ip = configText(this.config, "terminalIp");
    if (!ip) return Promise.resolve([]);
    return Promise.resolve([
      {
        terminalId: configText(this.config, "terminalId") || "TERMINAL-01",
        displayName: `Worldpay Terminal (${ip})`,
        connectionType: "ip",
        connectionAddress: this.directAddress(),
        status: this.ready ? "online" : "offline",
      },
    ]);
  }

  dispose(): void {
    this.disposed = true;
    this.ready = false;
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    const s = this.socket;
    this.socket = null;
    if (s) {
      s.onclose = null;
      s.onmessage = null;
      try {
        s.close();
      } catch {
        // already closed
      }
    }
    for (const [ref, w] of [...this.waiting]) {
      clearTimeout(w.timer);
      this.waiting.delete(ref);
      w.finish(failed("cancelled", "Gateway disposed", ref));
    }
    for (const [ref, w] of [...this.relayWaiting]) w.stop(failed("cancelled", "Gateway disposed", ref));
  }
}
