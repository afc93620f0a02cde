// Starts one back-end for a test file (embedded in memory, or on a fresh database of the PostgreSQL
// server named by DATABASE_URL) and gives signed-in clients of the official library.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the tests read rows as plain records
export type Client = SupabaseClient<any, 'public', 'pos'>;
import { randomUUID } from 'node:crypto';
import pg from 'pg';
import WebSocket from 'ws';
import { loadSettings } from '../src/config.ts';
import { startBackend, type RunningBackend } from '../src/server.ts';

export interface Harness {
  backend: RunningBackend;
  /** A client of the official library; a key or headers other than the public key's may be given. */
  client(opts?: { key?: string; headers?: Record<string, string> }): Client;
  /** A confirmed user who owns a fresh shop; returns the signed-in client and the ids. */
  shopOwner(): Promise<{ client: Client; userId: string; shopId: string; email: string; password: string }>;
  sql(text: string, params?: unknown[]): Promise<Record<string, unknown>[]>;
  close(): Promise<void>;
}

async function freshDatabase(adminUrl: string): Promise<{ url: string; drop: () => Promise<void> }> {
  const name = `halvorine_test_${randomUUID().replace(/-/g, '').slice(0, 12)}`;
  const admin = new pg.Client({ connectionString: adminUrl });
  await admin.connect();
  await admin.query(`create database ${name}`);
  await admin.end();
  const url = new URL(adminUrl);
  url.pathname = `/${name}`;
  return {
    url: url.toString(),
    drop: async () => {
      const c = new pg.Client({ connectionString: adminUrl });
      await c.connect();
      await c.query(`drop database if exists ${name} with (force)`);
      await c.end();
    },
  };
}

export async function startHarness(env: Record<string, string> = {}): Promise<Harness> {
  const adminUrl = process.env.DATABASE_URL;
  const database = adminUrl ? await freshDatabase(adminUrl) : null;
  const settings = loadSettings({
    ...process.env,
    HALVORINE_BACKEND_DATA: 'memory',
    HALVORINE_BACKEND_PORT: '0',
    HALVORINE_WEB_SERVICE_PORT: '0',
    HALVORINE_SEED: '0',
    DATABASE_URL: database?.url ?? '',
    ...env,
  });
  const backend = await startBackend(settings);
  const clients: Client[] = [];
  const client = (opts: { key?: string; headers?: Record<string, string> } = {}) =>
    track(
      createClient(backend.backendUrl, opts.key ?? backend.anonKey, {
        db: { schema: 'pos' },
        global: { headers: opts.headers ?? {} },
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
        realtime: { params: { eventsPerSecond: 100 }, transport: WebSocket as never },
      }),
    );
  const track = (c: Client) => {
    clients.push(c);
    return c;
  };
  return {
    backend,
    client,
    async shopOwner() {
      const email = `owner-${randomUUID().slice(0, 8)}@example.com`;
      const password = 'correct horse battery';
      const user = await backend.auth.createUser(email, password, {}, true);
      const shopId = randomUUID();
      await backend.db.query(`insert into pos.shops (id, name, owner_user_id) values ($1::text::uuid, $2, $3::text::uuid)`, [
        shopId,
        `Shop ${email}`,
        user.id,
      ]);
      await backend.db.query(`insert into pos.shop_members (shop_id, user_id, role) values ($1::text::uuid, $2::text::uuid, 'owner')`, [
        shopId,
        user.id,
      ]);
      const c = client();
      const { error } = await c.auth.signInWithPassword({ email, password });
      if (error) throw error;
      return { client: c, userId: user.id, shopId, email, password };
    },
    async sql(text, params = []) {
      const r = await backend.db.query(`with x as (${text}) select coalesce(json_agg(x), '[]'::json) as j from x`, params);
      return r.rows[0].j as Record<string, unknown>[];
    },
    async close() {
      // Open sockets would keep reconnecting and hold the test process open.
      for (const c of clients) {
        if (c.getChannels().length) await c.removeAllChannels();
        if (c.realtime.isConnected()) await c.realtime.disconnect();
      }
      await backend.close();
      await database?.drop();
    },
  };
}
