// A pretend nexo terminal for tests: a WebSocket server on a free port that
// hands each request to the test, which answers, stays silent or drops the line.
import { createRequire } from "node:module";
import path from "node:path";
import type { SocketLike } from "./nexo";

interface WsServer {
  address(): { port: number };
  on(event: "connection", cb: (socket: WsPeer) => void): void;
  on(event: "listening", cb: () => void): void;
  close(cb?: () => void): void;
  clients: Set<WsPeer>;
}
interface WsPeer {
  on(event: "message", cb: (data: Buffer) => void): void;
  send(data: string): void;
  terminate(): void;
}
interface WsModule {
  WebSocketServer: new (options: { port: number; host: string; path?: string }) => WsServer;
  WebSocket: new (url: string, protocols?: string[]) => SocketLike;
}

const ws = createRequire(path.resolve(__dirname, "../../backend/package.json"))("ws") as WsModule;

export const openNodeSocket = (url: string, protocols: string[] = []): SocketLike => new ws.WebSocket(url, protocols);

export type NexoMessage = Record<string, { [k: string]: unknown }>;

export class FakeNexoTerminal {
  readonly received: NexoMessage[] = [];
  private waiters: ((m: NexoMessage) => void)[] = [];
  private peer: WsPeer | null = null;
  connections = 0;

  private constructor(private readonly server: WsServer) {
    server.on("connection", (socket) => {
      this.connections += 1;
      this.peer = socket;
      socket.on("message", (data) => {
        const m = JSON.parse(data.toString()) as NexoMessage;
        this.received.push(m);
        const w = this.waiters.shift();
        if (w) w(m);
      });
    });
  }

  static start(): Promise<FakeNexoTerminal> {
    const server = new ws.WebSocketServer({ port: 0, host: "127.0.0.1", path: "/nexo" });
    return new Promise((resolve) => server.on("listening", () => resolve(new FakeNexoTerminal(server))));
  }

  get port(): number {
    return this.server.address().port;
  }

  /** The next message the till sends (or one already received and not yet taken). */
  next(): Promise<NexoMessage> {
    const taken = this.received.length - this.taken;
    if (taken > 0) return Promise.resolve(this.received[this.taken++]);
    return new Promise((resolve) =>
      this.waiters.push((m) => {
        this.taken += 1;
        resolve(m);
      }),
    );
  }
  private taken = 0;

  reply(message: unknown): void {
    this.peer?.send(typeof message === "string" ? message : JSON.stringify(message));
  }

  /** Answers a request as the terminal it was sent to. */
  answer(request: NexoMessage, fields: Record<string, unknown>): void {
    const h = request.MessageHeader;
    this.reply({ MessageHeader: { ServiceID: h.ServiceID, POIID: h.POIID, SaleID: h.SaleID }, ...fields });
  }

  drop(): void {
    for (const c of this.server.clients) c.terminate();
    this.peer = null;
  }

  stop(): Promise<void> {
    this.drop();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
