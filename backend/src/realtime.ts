// The realtime service at /realtime/v1/websocket: channels that follow row changes of the exposed
// schema (postgres_changes), in the JSON message form of the official client: each frame is
// [join_ref, ref, topic, event, payload].
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import type { ChangeSink, RowChange } from './context.ts';
import type { Database } from './db.ts';
import type { Claims, Tokens } from './jwt.ts';

type Frame = [string | null, string | null, string, string, Record<string, unknown>];

interface ChangeFilter {
  id: number;
  event: string;
  schema: string;
  table?: string;
  filter?: string;
}

interface Channel {
  topic: string;
  joinRef: string | null;
  filters: ChangeFilter[];
}

interface Connection {
  socket: WebSocket;
  claims: Claims | null;
  channels: Map<string, Channel>;
}

const FILTER = /^([A-Za-z_][A-Za-z0-9_]*)=(eq|neq|lt|lte|gt|gte|in)\.(.*)$/s;
const MEMBERSHIP_TTL_MS = 2_000;

/** Whether a row value satisfies a subscription filter such as "shop_id=eq.{id}". */
function matchesFilter(filter: string | undefined, row: Record<string, unknown> | null): boolean {
  if (!filter) return true;
  const m = FILTER.exec(filter);
  if (!m || !row) return false;
  const [, column, op, raw] = m;
  const value = row[column];
  const text = value === null || value === undefined ? null : typeof value === 'object' ? JSON.stringify(value) : String(value);
  if (op === 'in') {
    const items = raw
      .replace(/^\(|\)$/g, '')
      .split(',')
      .map((s) => s.trim().replace(/^"|"$/g, ''));
    return text !== null && items.includes(text);
  }
  if (text === null) return false;
  const numeric = typeof value === 'number' && raw.trim() !== '' && !Number.isNaN(Number(raw));
  const cmp = numeric ? (value as number) - Number(raw) : text < raw ? -1 : text > raw ? 1 : 0;
  switch (op) {
    case 'eq':
      return cmp === 0;
    case 'neq':
      return cmp !== 0;
    case 'lt':
      return cmp < 0;
    case 'lte':
      return cmp <= 0;
    case 'gt':
      return cmp > 0;
    default:
      return cmp >= 0;
  }
}

export class RealtimeHub implements ChangeSink {
  private readonly connections = new Set<Connection>();
  private readonly wss = new WebSocketServer({ noServer: true });
  private nextFilterId = 1;
  private readonly memberships = new Map<string, { at: number; shops: Set<string>; admin: boolean; hasFactor: boolean }>();
  private heartbeatCheck: NodeJS.Timeout;

  constructor(
    private readonly db: Database,
    private readonly tokens: Tokens,
  ) {
    // Connections that stopped answering pings are dropped.
    this.heartbeatCheck = setInterval(() => {
      for (const c of this.connections) {
        const s = c.socket as WebSocket & { alive?: boolean };
        if (s.alive === false) s.terminate();
        else {
          s.alive = false;
          s.ping();
        }
      }
    }, 30_000);
    this.heartbeatCheck.unref();
  }

  attach(server: Server): void {
    server.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
      const url = new URL(req.url ?? '/', 'http://local');
      if (url.pathname !== '/realtime/v1/websocket') {
        socket.destroy();
        return;
      }
      const key = url.searchParams.get('apikey');
      this.tokens.verify(key ?? '').then((v) => {
        if ('error' in v) {
          socket.write('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
          socket.destroy();
          return;
        }
        this.wss.handleUpgrade(req, socket, head, (ws) => this.open(ws, v.claims));
      });
    });
  }

  wanted(): boolean {
    for (const c of this.connections) if (c.channels.size) return true;
    return false;
  }

  close(): void {
    clearInterval(this.heartbeatCheck);
    for (const c of this.connections) c.socket.terminate();
    this.wss.close();
  }

  private open(socket: WebSocket, keyClaims: Claims): void {
    // Rows are delivered on the strength of the user's access token sent at join, not of the API key.
    void keyClaims;
    const conn: Connection = { socket, claims: null, channels: new Map() };
    (socket as WebSocket & { alive?: boolean }).alive = true;
    socket.on('pong', () => ((socket as WebSocket & { alive?: boolean }).alive = true));
    this.connections.add(conn);
    socket.on('close', () => this.connections.delete(conn));
    socket.on('message', (data) => {
      let frame: Frame;
      try {
        frame = JSON.parse(String(data));
        if (!Array.isArray(frame) || frame.length !== 5) return;
      } catch {
        return;
      }
      this.receive(conn, frame).catch((err) => console.error('[realtime] message failed:', err));
    });
  }

  private send(conn: Connection, frame: Frame): void {
    if (conn.socket.readyState === conn.socket.OPEN) conn.socket.send(JSON.stringify(frame));
  }

  private reply(conn: Connection, frame: Frame, status: 'ok' | 'error', response: Record<string, unknown>): void {
    this.send(conn, [frame[0], frame[1], frame[2], 'phx_reply', { status, response }]);
  }

  private async receive(conn: Connection, frame: Frame): Promise<void> {
    const [joinRef, , topic, event, payload] = frame;
    if (topic === 'phoenix' && event === 'heartbeat') return this.reply(conn, frame, 'ok', {});
    if (event === 'phx_join') {
      const token = typeof payload?.access_token === 'string' ? payload.access_token : null;
      if (token) {
        const v = await this.tokens.verify(token);
        if ('error' in v) {
          return this.reply(conn, frame, 'error', { reason: v.error === 'expired' ? 'Token has expired' : 'Invalid token' });
        }
        conn.claims = v.claims;
      }
      const config = (payload?.config ?? {}) as {
        postgres_changes?: { event?: string; schema?: string; table?: string; filter?: string }[];
      };
      const filters: ChangeFilter[] = (config.postgres_changes ?? []).map((f) => ({
        id: this.nextFilterId++,
        event: f.event ?? '*',
        schema: f.schema ?? 'public',
        table: f.table,
        filter: f.filter,
      }));
      for (const f of filters) {
        if (f.filter && !FILTER.test(f.filter)) {
          return this.reply(conn, frame, 'error', { reason: `Invalid filter: ${f.filter}` });
        }
      }
      conn.channels.set(topic, { topic, joinRef, filters });
      this.reply(conn, frame, 'ok', {
        postgres_changes: filters.map((f) => ({ id: f.id, event: f.event, schema: f.schema, table: f.table, filter: f.filter })),
      });
      if (filters.length) {
        this.send(conn, [
          joinRef,
          null,
          topic,
          'system',
          {
            status: 'ok',
            message: 'Subscribed to PostgreSQL',
            extension: 'postgres_changes',
            channel: topic.replace(/^realtime:/, ''),
          },
        ]);
      }
      return;
    }
    if (event === 'access_token') {
      const token = typeof payload?.access_token === 'string' ? payload.access_token : null;
      if (token) {
        const v = await this.tokens.verify(token);
        if (!('error' in v)) conn.claims = v.claims;
      }
      if (frame[1]) this.reply(conn, frame, 'ok', {});
      return;
    }
    if (event === 'phx_leave') {
      conn.channels.delete(topic);
      this.reply(conn, frame, 'ok', {});
      this.send(conn, [joinRef, joinRef, topic, 'phx_close', {}]);
      return;
    }
    // Broadcast and presence messages are acknowledged but not relayed.
    if (frame[1]) this.reply(conn, frame, 'ok', {});
  }

  publish(changes: RowChange[]): void {
    this.deliver(changes).catch((err) => console.error('[realtime] delivery failed:', err));
  }

  private async deliver(changes: RowChange[]): Promise<void> {
    // A membership or platform role that changed takes effect for the very next row.
    for (const change of changes) {
      if (change.table !== 'shop_members' && change.table !== 'user_profiles') continue;
      for (const row of [change.record, change.old]) {
        const user = row && (change.table === 'shop_members' ? row.user_id : row.id);
        if (typeof user === 'string') this.memberships.delete(user);
      }
    }
    for (const change of changes) {
      const row = change.record ?? change.old;
      for (const conn of this.connections) {
        for (const ch of conn.channels.values()) {
          const matching = ch.filters.filter(
            (f) =>
              (f.event === '*' || f.event.toUpperCase() === change.type) &&
              (f.schema === '*' || f.schema === change.schema) &&
              (!f.table || f.table === '*' || f.table === change.table) &&
              matchesFilter(f.filter, row),
          );
          if (!matching.length) continue;
          if (!(await this.entitled(conn.claims, change.table, row))) break;
          this.send(conn, [
            ch.joinRef,
            null,
            ch.topic,
            'postgres_changes',
            {
              ids: matching.map((f) => f.id),
              data: {
                schema: change.schema,
                table: change.table,
                commit_timestamp: change.commitTimestamp,
                type: change.type,
                columns: [],
                record: change.record ?? {},
                old_record: change.old ?? {},
                errors: null,
              },
            },
          ]);
        }
      }
    }
  }

  /** The same rule as the row policies: members see their shops' rows; platform rows need an administrator. */
  private async entitled(claims: Claims | null, table: string, row: Record<string, unknown> | null): Promise<boolean> {
    if (!claims || claims.role !== 'authenticated' || !claims.sub || !row) return false;
    if (claims.exp && claims.exp * 1000 < Date.now()) return false;
    const m = await this.membershipOf(claims.sub);
    if (m.hasFactor && claims.aal !== 'aal2') return false;
    if (table === 'shops') return m.shops.has(String(row.id)) || row.owner_user_id === claims.sub || m.admin;
    if (table === 'user_profiles') return row.id === claims.sub || m.admin;
    if (typeof row.shop_id === 'string') return m.shops.has(row.shop_id);
    return m.admin;
  }

  private async membershipOf(userId: string): Promise<{ shops: Set<string>; admin: boolean; hasFactor: boolean }> {
    const cached = this.memberships.get(userId);
    if (cached && Date.now() - cached.at < MEMBERSHIP_TTL_MS) return cached;
    const r = await this.db.query(
      `select coalesce((select json_agg(shop_id) from pos.shop_members where user_id = $1::text::uuid), '[]'::json) as shops,
              coalesce((select is_super_admin or is_platform_owner from pos.user_profiles where id = $1::text::uuid), false) as admin,
              exists (select 1 from auth.mfa_factors where user_id = $1::text::uuid and status = 'verified') as has_factor`,
      [userId],
    );
    const entry = {
      at: Date.now(),
      shops: new Set((r.rows[0].shops as string[]).map(String)),
      admin: Boolean(r.rows[0].admin),
      hasFactor: Boolean(r.rows[0].has_factor),
    };
    this.memberships.set(userId, entry);
    return entry;
  }
}
