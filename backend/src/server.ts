// One process, two origins on loopback: the back-end (REST, auth, storage, realtime) and the web service.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { openDatabase, type Database } from './db.ts';
import { migrate } from './migrate.ts';
import { Catalog } from './catalog.ts';
import { Runner } from './context.ts';
import { RestService } from './rest.ts';
import { AuthService } from './auth.ts';
import { Outbox } from './mail.ts';
import { Tokens } from './jwt.ts';
import { RealtimeHub } from './realtime.ts';
import { StorageService, storageRoot } from './storage.ts';
import { WebService } from './webservice.ts';
import { applyCors, HttpError, sendJson } from './http.ts';
import { seedDemo, seedPlatformAdmin } from './seed.ts';
import type { Settings } from './config.ts';
import { join } from 'node:path';
import { rm } from 'node:fs/promises';

export interface RunningBackend {
  backendUrl: string;
  webServiceUrl: string;
  anonKey: string;
  serviceKey: string;
  db: Database;
  tokens: Tokens;
  auth: AuthService;
  outbox: Outbox;
  seeded: boolean;
  close(): Promise<void>;
}

type Handler = (req: IncomingMessage, res: ServerResponse, url: URL) => Promise<void>;

function listen(server: Server, host: string, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve((server.address() as AddressInfo).port));
  });
}

/**
 * How long an idle kept-alive connection stays open. Clients keep theirs for up to five minutes
 * between requests (a till between two sales) and send the next request on it; had the server
 * closed it meanwhile, that request would be lost on the way. The server keeps them longer, and
 * its time-outs for a request's headers and for a whole request are longer still.
 */
const KEEP_ALIVE_MS = 330_000;
const HEADERS_TIMEOUT_MS = KEEP_ALIVE_MS + 10_000;
const REQUEST_TIMEOUT_MS = 600_000;

function serve(handler: Handler, allowedOrigins: string[]): Server {
  const server = createServer((req, res) => {
    if (applyCors(req, res, allowedOrigins)) return;
    const url = new URL(req.url ?? '/', 'http://local');
    handler(req, res, url).catch((err) => {
      if (err instanceof HttpError) return sendJson(res, err.status, err.body, err.headers);
      console.error('[backend] request failed:', err);
      sendJson(res, 500, { message: 'Internal server error' });
    });
  });
  server.keepAliveTimeout = KEEP_ALIVE_MS;
  server.headersTimeout = HEADERS_TIMEOUT_MS;
  server.requestTimeout = REQUEST_TIMEOUT_MS;
  return server;
}

export async function startBackend(settings: Settings): Promise<RunningBackend> {
  const db = await openDatabase({
    url: settings.databaseUrl,
    dataDir: settings.databaseUrl ? null : settings.dataDir ? join(settings.dataDir, 'pgdata') : null,
  });
  await migrate(db);
  const catalog = new Catalog(db);
  await catalog.load();
  const tokens = new Tokens(settings.jwtSecret);
  const hub = new RealtimeHub(db, tokens);
  const runner = new Runner(db, hub);
  const outbox = new Outbox(db, settings.scratchDir);

  const backend = serve(async (req, res, url) => {
    const path = url.pathname;
    if (path.startsWith('/rest/v1/')) return rest.handle(req, res, path.slice('/rest/v1/'.length), url.searchParams);
    if (path.startsWith('/storage/v1/')) return storage.handle(req, res, path.slice('/storage/v1/'.length));
    if (path.startsWith('/auth/v1/')) return auth.handle(req, res, path.slice('/auth/v1/'.length), url.searchParams);
    if (path === '/health') return sendJson(res, 200, { ok: true });
    sendJson(res, 404, { message: 'Not found' });
  }, settings.allowedOrigins);
  const web = new WebService(runner, tokens, outbox, {
    platformMailAddress: settings.platformMailAddress,
    supportMailAddress: settings.supportMailAddress,
    fakeSmtpHosts: settings.fakeSmtpHosts,
    updatesDir: settings.updatesDir,
    webDist: settings.webDist,
  });
  const webService = serve((req, res, url) => web.handle(req, res, url), settings.allowedOrigins);

  hub.attach(backend);
  const backendPort = await listen(backend, settings.host, settings.backendPort);
  const webPort = await listen(webService, settings.host, settings.webServicePort);
  const backendUrl = `http://${settings.host}:${backendPort}`;
  const webServiceUrl = `http://${settings.host}:${webPort}`;
  const siteUrl = settings.siteUrl.includes(`:${settings.webServicePort}`)
    ? settings.siteUrl.replace(`:${settings.webServicePort}`, `:${webPort}`)
    : settings.siteUrl;

  const auth = new AuthService(db, tokens, outbox, {
    accessTokenSeconds: settings.accessTokenSeconds,
    siteUrl,
    publicUrl: backendUrl,
    mailFrom: settings.platformMailAddress,
    requireEmailConfirmation: true,
    redirectUrls: settings.redirectUrls,
    attempts: settings.authAttempts,
  });
  const rest = new RestService(catalog, runner, tokens);
  const storage = new StorageService(db, tokens, storageRoot(settings.scratchDir), backendUrl);

  const seeded = settings.seed
    ? (await seedDemo(db, auth, settings.demoEmail, settings.demoPassword, settings.demoDirectorPassword)).seeded
    : false;
  if (settings.seed) await seedPlatformAdmin(db, auth, settings.demoAdminEmail, settings.demoAdminPassword);

  return {
    backendUrl,
    webServiceUrl,
    anonKey: await tokens.anonKey(),
    serviceKey: await tokens.serviceKey(),
    db,
    tokens,
    auth,
    outbox,
    seeded,
    async close() {
      hub.close();
      const closed = [backend, webService].map((s) => new Promise<void>((r) => s.close(() => r())));
      backend.closeAllConnections();
      webService.closeAllConnections();
      await Promise.all(closed);
      await db.close();
      // A run without a data folder leaves nothing behind.
      if (!settings.dataDir) await rm(settings.scratchDir, { recursive: true, force: true });
    },
  };
}
