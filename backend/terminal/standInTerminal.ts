// A stand-in card terminal for local runs and tests. It speaks the nexo retail messages the till
// sends, as JSON over a WebSocket ("/nexo" as a terminal on the shop network, "/relay" as a relay's
// socket), and as a relay over HTTP (POST "/relay", GET "/relay/status/<reference>"). The relay wants
// its key: over HTTP in the Authorization header, on its socket in the Authorization header or, as a
// page's socket cannot send headers, as the offered subprotocol "bearer.<key in base64url>" beside
// "nexo". A till on the relay's socket hears of, asks about and stops only the payments it sent there. What it answers is scripted: each payment takes the next step of
// the script (approve, decline, cancel, error, stay silent, lose the answer, drop the connection,
// answer in XML, after a delay), else the default step. It never moves money; it only answers.
import { timingSafeEqual } from 'node:crypto';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

export type Outcome = 'approve' | 'decline' | 'cancel' | 'error';

export interface Step {
  /** What the terminal decides (default "approve"). */
  outcome?: Outcome;
  /** How long the customer takes, in ms (default: the terminal's delay). */
  delayMs?: number;
  /** How the answer travels (default "json"). */
  format?: 'json' | 'xml';
  /**
   * "answer" (default) sends the answer; "silent" decides nothing and never answers; "lose" decides
   * but the answer never arrives; "drop" decides and then drops the connection instead of answering.
   */
  delivery?: 'answer' | 'silent' | 'lose' | 'drop';
  /** The decision stands even when the till asks to abort (a card already taken). */
  ignoreAbort?: boolean;
  errorDetail?: string;
}

export interface TerminalOptions {
  host?: string;
  port?: number;
  /** The relay's key; HTTP relay calls and control calls without it are refused. */
  key: string;
  /** The terminal's id (POIID); requests for another terminal are refused. */
  terminalId?: string;
  defaultStep?: Step;
  delayMs?: number;
  script?: Step[];
  log?: (line: string) => void;
}

type Json = Record<string, unknown>;

interface Payment {
  serviceId: string;
  terminalId: string;
  saleId: string;
  amount: number;
  currency: string;
  /** "pending" until the terminal decides. */
  state: 'pending' | 'approved' | 'declined' | 'cancelled' | 'error';
  step: Step;
  timer: ReturnType<typeof setTimeout> | null;
  reply: ((text: string | null) => void) | null;
  /** The relay socket it was sent on; null for the terminal's own socket and the HTTP relay. */
  owner: WebSocket | null;
}

const RESULT_TEXT: Record<Exclude<Payment['state'], 'pending'>, string> = {
  approved: 'Success',
  declined: 'Declined',
  cancelled: 'Cancelled',
  error: 'Failure',
};
const STATE_OF: Record<Outcome, Exclude<Payment['state'], 'pending'>> = {
  approve: 'approved',
  decline: 'declined',
  cancel: 'cancelled',
  error: 'error',
};

function obj(v: unknown): Json {
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Json) : {};
}
function text(v: unknown): string {
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}
function escapeXml(s: string): string {
  return s.replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export function sameKey(given: string, key: string): boolean {
  const a = Buffer.from(given);
  const b = Buffer.from(key);
  return a.length === b.length && timingSafeEqual(a, b);
}

/** The subprotocol that carries a relay key on a socket a page opens (pages cannot set its headers). */
export const KEY_PROTOCOL_PREFIX = 'bearer.';
export const NEXO_PROTOCOL = 'nexo';

/** The relay key a socket's opening request carries, in its Authorization header or its offered subprotocols. */
function socketKey(req: IncomingMessage): string {
  const auth = req.headers.authorization ?? '';
  if (auth.startsWith('Bearer ')) return auth.slice(7);
  const offered = String(req.headers['sec-websocket-protocol'] ?? '')
    .split(',')
    .map((p) => p.trim());
  const carried = offered.find((p) => p.startsWith(KEY_PROTOCOL_PREFIX));
  return carried ? Buffer.from(carried.slice(KEY_PROTOCOL_PREFIX.length), 'base64url').toString('utf8') : '';
}

export class StandInTerminal {
  readonly payments = new Map<string, Payment>();
  /** Every message a till sent, in order (for tests and the control log). */
  readonly received: Json[] = [];
  private readonly script: Step[];
  private readonly server: Server;
  private readonly sockets: WebSocketServer;
  private readonly options: Required<Omit<TerminalOptions, 'script' | 'log'>> & { log: (line: string) => void };

  private constructor(options: TerminalOptions) {
    this.options = {
      host: options.host ?? '127.0.0.1',
      port: options.port ?? 0,
      key: options.key,
      terminalId: options.terminalId ?? 'STANDIN-01',
      defaultStep: options.defaultStep ?? { outcome: 'approve' },
      delayMs: options.delayMs ?? 1_500,
      log: options.log ?? (() => undefined),
    };
    this.script = [...(options.script ?? [])];
    this.server = createServer((req, res) => void this.http(req, res));
    // The key's subprotocol is never the one agreed: the answer names "nexo" when offered.
    this.sockets = new WebSocketServer({
      noServer: true,
      handleProtocols: (offered) => (offered.has(NEXO_PROTOCOL) ? NEXO_PROTOCOL : false),
    });
    this.server.on('upgrade', (req, socket, head) => {
      const path = new URL(req.url ?? '/', 'http://terminal').pathname;
      if (path !== '/nexo' && path !== '/relay') return socket.destroy();
      const relay = path === '/relay';
      if (relay && !sameKey(socketKey(req), this.options.key)) {
        socket.end('HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
        return;
      }
      this.sockets.handleUpgrade(req, socket, head, (ws) => this.connected(ws, relay));
    });
  }

  static async start(options: TerminalOptions): Promise<StandInTerminal> {
    if (!options.key) throw new Error('the stand-in terminal needs a relay key');
    const t = new StandInTerminal(options);
    await new Promise<void>((resolve, reject) => {
      t.server.once('error', reject);
      t.server.listen(t.options.port, t.options.host, () => resolve());
    });
    return t;
  }

  get port(): number {
    return (this.server.address() as AddressInfo).port;
  }
  get host(): string {
    return this.options.host;
  }
  get terminalId(): string {
    return this.options.terminalId;
  }
  get directUrl(): string {
    return `ws://${this.host}:${this.port}/nexo`;
  }
  get relayUrl(): string {
    return `http://${this.host}:${this.port}/relay`;
  }

  /** Adds steps that the next payments take, in order. */
  queue(...steps: Step[]): void {
    this.script.push(...steps);
  }

  /** Drops every open connection, as a terminal losing the network does. */
  dropConnections(): void {
    for (const c of this.sockets.clients) c.terminate();
  }

  async stop(): Promise<void> {
    for (const p of this.payments.values()) if (p.timer) clearTimeout(p.timer);
    this.dropConnections();
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  // ------------------------------------------------------------------ socket
  private connected(ws: WebSocket, relay: boolean): void {
    this.options.log(relay ? '[terminal] till connected through the relay' : '[terminal] till connected');
    ws.on('message', (data) => {
      let m: Json;
      try {
        m = obj(JSON.parse(data.toString()));
      } catch {
        return;
      }
      this.received.push(m);
      const answer = (t: string | null) => {
        if (t === null) ws.terminate();
        else if (ws.readyState === ws.OPEN) ws.send(t);
      };
      this.handle(m, answer, relay ? ws : null);
    });
  }

  /**
   * One nexo message; `answer` sends text back, or drops the connection when given null. `owner` is
   * the relay socket it came on: such a till reaches only the payments it sent there itself.
   */
  private handle(m: Json, answer: (t: string | null) => void, owner: WebSocket | null = null): void {
    const h = obj(m.MessageHeader);
    const category = text(h.MessageCategory);
    if (category === 'Payment') this.pay(m, answer, owner);
    else if (category === 'Abort') this.abort(obj(obj(m.AbortRequest).MessageReference), owner);
    else if (category === 'TransactionStatus') {
      const ref = text(obj(obj(m.TransactionStatusRequest).MessageReference).ServiceID);
      answer(JSON.stringify(this.statusAnswer(text(h.ServiceID), ref, owner)));
    }
  }

  /** The payment of that service id, when the asker may reach it. */
  private reachable(serviceId: string, owner: WebSocket | null): Payment | undefined {
    const p = this.payments.get(serviceId);
    return p && (owner === null || p.owner === owner) ? p : undefined;
  }

  private pay(m: Json, answer: (t: string | null) => void, owner: WebSocket | null): void {
    const h = obj(m.MessageHeader);
    const serviceId = text(h.ServiceID);
    const terminalId = text(h.POIID);
    if (!serviceId) return;
    if (terminalId !== this.options.terminalId) {
      // Not this terminal's: a real one would never see it; answer it as refused so nothing waits.
      answer(JSON.stringify(this.answerJson(serviceId, terminalId, 'error', 'Unknown terminal')));
      return;
    }
    if (this.payments.has(serviceId)) {
      // The same service id twice: the terminal answers what it decided, never takes a second card;
      // another till on the relay learns nothing of it.
      const p = this.reachable(serviceId, owner);
      if (!p) answer(JSON.stringify(this.answerJson(serviceId, terminalId, 'error', 'Service id already used')));
      else if (p.state !== 'pending') answer(this.render(p));
      return;
    }
    const amounts = obj(obj(obj(m.PaymentRequest).PaymentTransaction).AmountsReq);
    const step = { ...this.options.defaultStep, ...(this.script.shift() ?? {}) };
    const p: Payment = {
      serviceId,
      terminalId,
      saleId: text(h.SaleID),
      amount: Number(amounts.RequestedAmount) || 0,
      currency: text(amounts.Currency) || 'GBP',
      state: 'pending',
      step,
      timer: null,
      reply: answer,
      owner,
    };
    this.payments.set(serviceId, p);
    this.options.log(
      `[terminal] payment ${p.currency} ${p.amount.toFixed(2)} (${serviceId}): ${step.outcome ?? 'approve'} / ${step.delivery ?? 'answer'}`,
    );
    if (step.delivery === 'silent') return;
    p.timer = setTimeout(() => this.decide(p, STATE_OF[step.outcome ?? 'approve']), step.delayMs ?? this.options.delayMs);
  }

  private decide(p: Payment, state: Exclude<Payment['state'], 'pending'>): void {
    if (p.state !== 'pending') return;
    p.state = state;
    p.timer = null;
    const reply = p.reply;
    p.reply = null;
    this.options.log(`[terminal] ${p.serviceId} ${state}`);
    if (!reply) return;
    if (p.step.delivery === 'lose') return;
    if (p.step.delivery === 'drop') return reply(null);
    reply(this.render(p));
  }

  private abort(ref: Json, owner: WebSocket | null): void {
    const p = this.reachable(text(ref.ServiceID), owner);
    if (!p || p.state !== 'pending') return;
    if (p.step.ignoreAbort) return;
    if (p.timer) clearTimeout(p.timer);
    this.decide(p, 'cancelled');
  }

  private answerJson(serviceId: string, terminalId: string, state: Exclude<Payment['state'], 'pending'>, detail?: string): Json {
    return {
      MessageHeader: {
        MessageClass: 'Service',
        MessageCategory: 'Payment',
        MessageType: 'Response',
        ServiceID: serviceId,
        POIID: terminalId,
      },
      result: RESULT_TEXT[state],
      ...(state === 'approved' ? { status: 'approved' } : {}),
      ...(state !== 'approved' && detail ? { errorDetail: detail } : {}),
    };
  }

  private render(p: Payment): string {
    const state = p.state === 'pending' ? 'error' : p.state;
    if (p.step.format === 'xml') {
      return (
        `<SaleToPOIResponse><MessageHeader><ServiceID>${escapeXml(p.serviceId)}</ServiceID><POIID>${escapeXml(p.terminalId)}</POIID>` +
        `</MessageHeader><PaymentResponse><Response><Result>${RESULT_TEXT[state]}</Result></Response></PaymentResponse></SaleToPOIResponse>`
      );
    }
    return JSON.stringify(this.answerJson(p.serviceId, p.terminalId, state, p.step.errorDetail));
  }

  /** The answer to "what became of <ref>": under the status request's own service id. */
  private statusAnswer(statusId: string, ref: string, owner: WebSocket | null): Json {
    const p = this.reachable(ref, owner);
    if (!p) return this.answerJson(statusId, this.options.terminalId, 'error', 'No such payment');
    if (p.state === 'pending') return this.answerJson(statusId, p.terminalId, 'error', 'Payment still in progress');
    return this.answerJson(statusId, p.terminalId, p.state, p.step.errorDetail);
  }

  // ------------------------------------------------------------------ HTTP relay and control
  private async http(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://terminal');
    // The till's pages call from their own origin; the key travels in a header, never in a cookie.
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST');
    const send = (status: number, body: unknown) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }
    if (url.pathname === '/health') return send(200, { ok: true });
    const auth = req.headers.authorization ?? '';
    const given = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    if (!sameKey(given, this.options.key)) return send(401, { error: 'relay key missing or wrong' });

    if (req.method === 'POST' && url.pathname === '/relay') {
      const m = obj(await readJson(req));
      this.received.push(m);
      const h = obj(m.MessageHeader);
      if (text(h.MessageCategory) !== 'Payment') {
        this.handle(m, () => undefined);
        return send(200, { ok: true });
      }
      return new Promise<void>((resolve) => {
        let done = false;
        const finish = (t: string | null) => {
          if (done) return;
          done = true;
          if (t === null) res.destroy();
          else {
            res.writeHead(200, { 'Content-Type': t.startsWith('<') ? 'application/xml' : 'application/json' });
            res.end(t);
          }
          resolve();
        };
        // A caller that gives up no longer hears the answer; the decision is still kept for its status.
        req.on('close', () => {
          const p = this.payments.get(text(h.ServiceID));
          if (!done && p && p.reply === finish) p.reply = null;
          done = true;
          resolve();
        });
        this.handle(m, finish);
      });
    }
    const status = /^\/relay\/status\/(.+)$/.exec(url.pathname);
    if (req.method === 'GET' && status) {
      const p = this.payments.get(decodeURIComponent(status[1]));
      const state = !p ? 'unknown' : p.state === 'pending' ? 'processing' : p.state;
      return send(200, { status: state, transactionReference: p?.serviceId, POIID: p?.terminalId });
    }
    if (req.method === 'POST' && url.pathname === '/control/script') {
      const body = obj(await readJson(req));
      const steps = Array.isArray(body.steps) ? (body.steps as Step[]) : [];
      if (body.replace === true) this.script.length = 0;
      this.queue(...steps);
      return send(200, { queued: this.script.length });
    }
    if (req.method === 'POST' && url.pathname === '/control/drop') {
      this.dropConnections();
      return send(200, { ok: true });
    }
    if (req.method === 'GET' && url.pathname === '/control/payments') {
      return send(
        200,
        [...this.payments.values()].map((p) => ({ serviceId: p.serviceId, amount: p.amount, currency: p.currency, state: p.state })),
      );
    }
    send(404, { error: 'not found' });
  }
}

async function readJson(req: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const c of req) {
    size += (c as Buffer).length;
    if (size > 64 * 1024) return null;
    chunks.push(c as Buffer);
  }
  try {
    return JSON.parse(Buffer.concat(chunks).toString('utf8'));
  } catch {
    return null;
  }
}
