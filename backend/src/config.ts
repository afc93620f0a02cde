// Settings of the local back-end, read from the environment once at start.
import { mkdirSync, readFileSync, writeFileSync, existsSync, chmodSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { homedir } from 'node:os';
import { randomBytes } from 'node:crypto';

export interface Settings {
  host: string;
  backendPort: number;
  webServicePort: number;
  /** Folder for the database, stored files, the outbox and the installation secret; null keeps all in memory. */
  dataDir: string | null;
  /** Folder for files when dataDir is null. */
  scratchDir: string;
  databaseUrl: string | null;
  jwtSecret: string;
  accessTokenSeconds: number;
  demoEmail: string;
  demoPassword: string;
  /** The demo platform owner, seeded beside the demo shop. */
  demoAdminEmail: string;
  demoAdminPassword: string;
  /** The demo shop's director password (Reports, deleting sales); kept only as a hash. */
  demoDirectorPassword: string;
  seed: boolean;
  updatesDir: string | null;
  webDist: string | null;
  /** The origin put into e-mailed links when the caller names none. */
  siteUrl: string;
  /** Origins allowed to call from a browser. */
  allowedOrigins: string[];
  /** Address patterns besides the site that e-mailed links may lead to. */
  redirectUrls: string[];
  /** Failed sign-in, second-factor and e-mailed-code attempts allowed within a window (see AttemptLimits). */
  authAttempts: { max: number; clientMax: number; windowSeconds: number };
  platformMailAddress: string;
  supportMailAddress: string;
  /** Hosts that the SMTP test treats as reachable; nothing is ever connected to. */
  fakeSmtpHosts: string[];
}

// The web application's build in this checkout, served by the web service when present.
const repoWebDist = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'dist');

// Beside the program's own data: its folder when HALVORINE_DATA_DIR moves it, else the user's data folder.
function defaultDataDir(env: NodeJS.ProcessEnv): string {
  if (env.HALVORINE_DATA_DIR) return join(env.HALVORINE_DATA_DIR, 'backend');
  const base = env.XDG_DATA_HOME || join(homedir(), '.local', 'share');
  return join(base, 'halvorine-pos', 'backend');
}

const list = (raw: string) =>
  raw
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);

function countSetting(env: NodeJS.ProcessEnv, name: string, fallback: number): number {
  const raw = env[name];
  if (!raw) return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 1) throw new Error(`${name} must be a whole number above 0, got "${raw}"`);
  return n;
}

function intSetting(env: NodeJS.ProcessEnv, name: string, fallback: number): number {
  const raw = env[name];
  if (!raw) return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${name} must be a port number, got "${raw}"`);
  return n;
}

/** The signing secret: the setting when given, else one generated for this installation and kept with its data. */
function installationSecret(env: NodeJS.ProcessEnv, dataDir: string | null): string {
  const fromEnv = env.HALVORINE_JWT_SECRET;
  if (fromEnv) {
    if (fromEnv.length < 32) throw new Error('HALVORINE_JWT_SECRET must be at least 32 characters');
    return fromEnv;
  }
  const fresh = randomBytes(48).toString('base64url');
  if (!dataDir) return fresh;
  const file = join(dataDir, 'jwt-secret');
  if (existsSync(file)) return readFileSync(file, 'utf8').trim();
  writeFileSync(file, fresh + '\n', { mode: 0o600 });
  chmodSync(file, 0o600);
  return fresh;
}

export function loadSettings(env = process.env): Settings {
  const dataSetting = env.HALVORINE_BACKEND_DATA || defaultDataDir(env);
  const dataDir = dataSetting === 'memory' ? null : dataSetting;
  if (dataDir) mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const scratchDir = dataDir ?? join(env.TMPDIR || '/tmp', `halvorine-backend-${process.pid}`);
  mkdirSync(scratchDir, { recursive: true, mode: 0o700 });
  const webServicePort = intSetting(env, 'HALVORINE_WEB_SERVICE_PORT', 54330);
  const host = env.HALVORINE_BACKEND_HOST || '127.0.0.1';
  return {
    host,
    backendPort: intSetting(env, 'HALVORINE_BACKEND_PORT', 54321),
    webServicePort,
    dataDir,
    scratchDir,
    databaseUrl: env.DATABASE_URL || null,
    jwtSecret: installationSecret(env, dataDir),
    accessTokenSeconds: Number(env.HALVORINE_ACCESS_TOKEN_SECONDS || 3600),
    demoEmail: env.HALVORINE_DEMO_EMAIL || 'owner@demo.halvorine.local',
    demoPassword: env.HALVORINE_DEMO_PASSWORD || 'demo-owner-pass',
    demoAdminEmail: env.HALVORINE_DEMO_ADMIN_EMAIL || 'admin@demo.halvorine.local',
    demoAdminPassword: env.HALVORINE_DEMO_ADMIN_PASSWORD || 'demo-admin-pass',
    demoDirectorPassword: env.HALVORINE_DEMO_DIRECTOR_PASSWORD || 'demo-director-pass',
    seed: env.HALVORINE_SEED !== '0',
    updatesDir: env.HALVORINE_UPDATES_DIR || (dataDir ? join(dataDir, 'updates') : null),
    webDist: env.HALVORINE_WEB_DIST || (existsSync(repoWebDist) ? repoWebDist : null),
    siteUrl: env.HALVORINE_SITE_URL || `http://${host}:${webServicePort}`,
    allowedOrigins: list(
      env.HALVORINE_ALLOWED_ORIGINS ||
        'halvorine://localhost,http://localhost:5173,http://127.0.0.1:5173,http://localhost:4173,http://127.0.0.1:4173',
    ),
    redirectUrls: list(
      env.HALVORINE_REDIRECT_URLS ?? 'http://localhost:5173/**,http://127.0.0.1:5173/**,http://localhost:4173/**,http://127.0.0.1:4173/**',
    ),
    authAttempts: {
      max: countSetting(env, 'HALVORINE_AUTH_ATTEMPTS', 10),
      clientMax: Math.max(countSetting(env, 'HALVORINE_AUTH_ATTEMPTS', 10), countSetting(env, 'HALVORINE_AUTH_CLIENT_ATTEMPTS', 50)),
      windowSeconds: countSetting(env, 'HALVORINE_AUTH_ATTEMPT_WINDOW_SECONDS', 300),
    },
    platformMailAddress: env.HALVORINE_PLATFORM_MAIL || 'no-reply@halvorine.local',
    supportMailAddress: env.HALVORINE_SUPPORT_MAIL || 'support@halvorine.local',
    fakeSmtpHosts: list(env.HALVORINE_FAKE_SMTP_HOSTS || 'smtp.example.com').map((s) => s.toLowerCase()),
  };
}
