// scripts/backend: a pid file whose process no longer answers does not stand for a running back-end.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const script = new URL('../../scripts/backend', import.meta.url).pathname;
const dir = mkdtempSync(join(tmpdir(), 'halvorine-backend-run-'));
const env = {
  ...process.env,
  HALVORINE_BACKEND_RUN_DIR: dir,
  HALVORINE_BACKEND_DATA: 'memory',
  HALVORINE_BACKEND_PORT: '0',
  HALVORINE_WEB_SERVICE_PORT: '0',
  DATABASE_URL: '',
};
let holder: ReturnType<typeof spawn> | null = null;

after(async () => {
  await run(script, ['stop'], { env }).catch(() => undefined);
  holder?.kill('SIGKILL');
  rmSync(dir, { recursive: true, force: true });
});

/** A pid that kill -0 accepts but that is no server: a finished child its parent never reaps. */
async function unreapedPid(): Promise<number> {
  const file = join(dir, 'zombie.pid');
  holder = spawn('bash', ['-c', `sleep 0.1 & echo $! > "${file}"; exec sleep 60`], { stdio: 'ignore' });
  for (let i = 0; i < 100 && !existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
  const pid = Number(readFileSync(file, 'utf8'));
  for (let i = 0; i < 100; i++) {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    if (/^State:\s*Z/m.test(status)) return pid;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('no unreaped child');
}

describe('scripts/backend start', () => {
  it('starts a new back-end when the one in the pid file is dead, and reuses it while it answers', { timeout: 120_000 }, async () => {
    writeFileSync(join(dir, 'backend.pid'), `${await unreapedPid()}\n`);
    writeFileSync(join(dir, 'backend.env'), 'HALVORINE_BACKEND_URL=http://127.0.0.1:9\nHALVORINE_WEB_SERVICE_URL=http://127.0.0.1:9\n');
    const first = await run(script, ['start'], { env });
    const url = /HALVORINE_BACKEND_URL=(\S+)/.exec(first.stdout)?.[1];
    assert.ok(url && !url.endsWith(':9'), first.stdout);
    assert.equal((await fetch(`${url}/health`)).status, 200);
    const again = await run(script, ['start'], { env });
    assert.equal(/HALVORINE_BACKEND_URL=(\S+)/.exec(again.stdout)?.[1], url);
  });
});
