// Starts the local back-end and the web service, prints where they answer, and runs until stopped.
import { writeFileSync } from 'node:fs';
import { loadSettings } from './config.ts';
import { startBackend } from './server.ts';

if (process.env.HALVORINE_BACKEND_PID_FILE) writeFileSync(process.env.HALVORINE_BACKEND_PID_FILE, `${process.pid}\n`);
const settings = loadSettings();
const running = await startBackend(settings);

const env = {
  HALVORINE_BACKEND_URL: running.backendUrl,
  HALVORINE_WEB_SERVICE_URL: running.webServiceUrl,
  HALVORINE_BACKEND_ANON_KEY: running.anonKey,
  // Captured mail, one JSON file a message, for tests that follow e-mailed links.
  HALVORINE_BACKEND_OUTBOX: running.outbox.folder,
};
const envText =
  Object.entries(env)
    .map(([k, v]) => `${k}=${v}`)
    .join('\n') + '\n';
if (process.env.HALVORINE_BACKEND_ENV_FILE) writeFileSync(process.env.HALVORINE_BACKEND_ENV_FILE, envText, { mode: 0o600 });

console.log(`[backend] back-end     ${running.backendUrl}`);
console.log(`[backend] web service  ${running.webServiceUrl}`);
console.log(
  `[backend] database     ${settings.databaseUrl ? 'PostgreSQL server' : settings.dataDir ? 'embedded, in ' + settings.dataDir : 'embedded, in memory'}`,
);
console.log(`[backend] demo sign-in ${settings.demoEmail} / ${settings.demoPassword}${running.seeded ? ' (demo shop seeded)' : ''}`);
if (settings.seed)
  console.log(`[backend] platform owner ${settings.demoAdminEmail} (password: HALVORINE_DEMO_ADMIN_PASSWORD or its demo value)`);
console.log(`[backend] anon key     ${running.anonKey}`);
console.log('[backend] ready');

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await running.close().catch(() => undefined);
  process.exit(0);
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
