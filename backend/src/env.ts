// Prints the addresses and the public key that a build of the web application needs, without
// starting the server: the key follows from this installation's secret (created here when missing).
import { join } from 'node:path';
import { loadSettings } from './config.ts';
import { Tokens } from './jwt.ts';

const settings = loadSettings();
if (!settings.dataDir && !process.env.HALVORINE_JWT_SECRET) {
  console.error('backend env: a run without a data folder has a fresh secret each time; set HALVORINE_JWT_SECRET or start it first');
  process.exit(1);
}
const tokens = new Tokens(settings.jwtSecret);
const lines = {
  HALVORINE_BACKEND_URL: `http://${settings.host}:${settings.backendPort}`,
  HALVORINE_WEB_SERVICE_URL: `http://${settings.host}:${settings.webServicePort}`,
  HALVORINE_BACKEND_ANON_KEY: await tokens.anonKey(),
  HALVORINE_BACKEND_OUTBOX: join(settings.scratchDir, 'outbox'),
};
for (const [k, v] of Object.entries(lines)) console.log(`export ${k}=${v}`);
