// Runs the stand-in card terminal until stopped and prints where it answers.
//   node --import tsx terminal/main.ts [--port N] [--host H] [--key K] [--delay-ms N] [--script file.json]
// Settings (environment) as the options: HALVORINE_TERMINAL_PORT (0 = a free port), HALVORINE_TERMINAL_KEY
// (else a fresh random key), HALVORINE_TERMINAL_ENV_FILE and HALVORINE_TERMINAL_PID_FILE (written when set).
// With HALVORINE_BACKEND_URL and HALVORINE_BACKEND_ANON_KEY set, the terminal is also put into the demo
// shop's card gateways (HALVORINE_DEMO_EMAIL / HALVORINE_DEMO_PASSWORD sign in).
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { registerStandInGateway } from './register.ts';
import { StandInTerminal, type Step } from './standInTerminal.ts';

const { values } = parseArgs({
  options: {
    host: { type: 'string' },
    port: { type: 'string' },
    key: { type: 'string' },
    'delay-ms': { type: 'string' },
    script: { type: 'string' },
  },
});
const env = process.env;
if (env.HALVORINE_TERMINAL_PID_FILE) writeFileSync(env.HALVORINE_TERMINAL_PID_FILE, `${process.pid}\n`);
const key = values.key ?? env.HALVORINE_TERMINAL_KEY ?? randomBytes(24).toString('base64url');
const script = values.script ? (JSON.parse(readFileSync(values.script, 'utf8')) as Step[]) : [];
const terminal = await StandInTerminal.start({
  host: values.host ?? '127.0.0.1',
  port: Number(values.port ?? env.HALVORINE_TERMINAL_PORT ?? 0),
  key,
  delayMs: values['delay-ms'] ? Number(values['delay-ms']) : undefined,
  script,
  log: (line) => console.log(line),
});

const lines = {
  HALVORINE_TERMINAL_URL: terminal.directUrl,
  HALVORINE_TERMINAL_RELAY_URL: terminal.relayUrl,
  HALVORINE_TERMINAL_HOST: terminal.host,
  HALVORINE_TERMINAL_PORT: String(terminal.port),
  HALVORINE_TERMINAL_ID: terminal.terminalId,
  HALVORINE_TERMINAL_KEY: key,
};
if (env.HALVORINE_BACKEND_URL && env.HALVORINE_BACKEND_ANON_KEY) {
  // Without the shop's gateway the terminal still answers; a till configured by hand can use it.
  try {
    const r = await registerStandInGateway({
      backendUrl: env.HALVORINE_BACKEND_URL,
      anonKey: env.HALVORINE_BACKEND_ANON_KEY,
      email: env.HALVORINE_DEMO_EMAIL || 'owner@demo.halvorine.local',
      password: env.HALVORINE_DEMO_PASSWORD || 'demo-owner-pass',
      host: terminal.host,
      port: terminal.port,
      terminalId: terminal.terminalId,
      relayUrl: terminal.relayUrl,
      relayKey: key,
    });
    console.log(`[terminal] card gateway ${r.gatewayId} of shop ${r.shopId} points here`);
  } catch (e) {
    console.error(`[terminal] not put into the demo shop's card gateways: ${e instanceof Error ? e.message : String(e)}`);
  }
}
const text =
  Object.entries(lines)
    .map(([k, v]) => `${k}=${v}`)
    .join('\n') + '\n';
if (env.HALVORINE_TERMINAL_ENV_FILE) writeFileSync(env.HALVORINE_TERMINAL_ENV_FILE, text, { mode: 0o600 });
console.log(`[terminal] stand-in terminal ${terminal.directUrl} (relay ${terminal.relayUrl})`);
console.log('[terminal] ready');

const stop = () => void terminal.stop().finally(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
