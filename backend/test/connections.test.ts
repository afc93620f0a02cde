// What a till's connection to the back-end can rely on: a body over the limit gets its answer
// before the connection closes, and a kept-alive connection survives a client's pause.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Agent, request } from 'node:http';
import { connect } from 'node:net';
import { startHarness, type Harness } from './harness.ts';

let h: Harness;

before(async () => {
  h = await startHarness();
});
after(() => h?.close());

const MB = 1024 * 1024;

/**
 * Sends a body of `mb` megabytes on a pooled connection in pieces, as a browser does: the whole body
 * goes out, and a connection that fails meanwhile fails the request, answer or not. Resolves with
 * the answer's status and Connection header.
 */
function post(agent: Agent, path: string, headers: Record<string, string>, mb: number) {
  const url = new URL(path, h.backend.backendUrl);
  return new Promise<{ status: number; connection: string | undefined }>((resolve, reject) => {
    let sent = false;
    let answer: { status: number; connection: string | undefined } | null = null;
    const settle = () => sent && answer && resolve(answer);
    const req = request(
      {
        host: url.hostname,
        port: url.port,
        path: url.pathname + url.search,
        method: 'POST',
        agent,
        headers: { apikey: h.backend.anonKey, 'content-type': 'application/json', ...headers },
      },
      (res) => {
        res.resume();
        res.on('end', () => {
          answer = { status: res.statusCode!, connection: res.headers.connection };
          settle();
        });
      },
    );
    req.on('error', reject);
    req.on('finish', () => {
      sent = true;
      settle();
    });
    const piece = Buffer.alloc(MB, 0x20);
    let written = 0;
    const pump = () => {
      while (written < mb) {
        written++;
        if (!req.write(piece)) return void req.once('drain', pump);
      }
      req.end();
    };
    if (mb === 0) req.end('{}');
    else pump();
  });
}

describe('a body over the limit', () => {
  const rows: { name: string; headers: (mb: number) => Record<string, string>; mb: number }[] = [
    { name: 'sent with its length', headers: (mb) => ({ 'content-length': String(mb * MB) }), mb: 61 },
    { name: 'sent in chunks of unknown length', headers: () => ({ 'transfer-encoding': 'chunked' }), mb: 61 },
  ];
  for (const row of rows) {
    it(`${row.name} is answered 413 once it is in, its connection closed, and the next pooled request goes through`, async () => {
      const agent = new Agent({ keepAlive: true, maxSockets: 1 });
      try {
        assert.deepEqual(await post(agent, '/rest/v1/inventory', row.headers(row.mb), row.mb), { status: 413, connection: 'close' });
        assert.equal((await post(agent, '/rest/v1/inventory', {}, 0)).status, 401);
      } finally {
        agent.destroy();
      }
    });
  }
  it('reaches the client from the sign-in and web services too', async () => {
    const agent = new Agent({ keepAlive: true, maxSockets: 1 });
    try {
      assert.equal((await post(agent, '/auth/v1/token?grant_type=password', {}, 61)).status, 413);
    } finally {
      agent.destroy();
    }
    const res = await fetch(`${h.backend.webServiceUrl}/api/contact`, { method: 'POST', body: Buffer.alloc(61 * MB, 0x20) });
    assert.equal(res.status, 413);
  });
  it('declared far beyond what is read and thrown away is answered at once, before the body comes', async () => {
    const url = new URL('/rest/v1/inventory', h.backend.backendUrl);
    const res = await new Promise<{ status: number; connection: string | undefined }>((resolve, reject) => {
      const req = request(
        {
          host: url.hostname,
          port: url.port,
          path: url.pathname,
          method: 'POST',
          agent: false,
          headers: { apikey: h.backend.anonKey, 'content-type': 'application/json', 'content-length': String(200 * MB) },
        },
        (r) => (r.resume(), resolve({ status: r.statusCode!, connection: r.headers.connection })),
      );
      req.on('error', reject);
      // Only the first byte goes out: the answer must not wait for the rest.
      req.write('[');
    });
    assert.deepEqual(res, { status: 413, connection: 'close' });
  });
});

describe('a kept-alive connection', () => {
  it("is still open for the next request after the client paused longer than the server platform's default", async () => {
    const pauseMs = 6_000;
    await Promise.all(
      [h.backend.backendUrl, h.backend.webServiceUrl].map(async (base) => {
        const url = new URL(base);
        const socket = connect(Number(url.port), url.hostname);
        let received = '';
        let closed = false;
        socket.on('data', (d) => (received += d.toString()));
        socket.on('close', () => (closed = true));
        const answers = () => (received.match(/HTTP\/1\.1 200/g) ?? []).length;
        const ask = () => socket.write(`GET /health HTTP/1.1\r\nHost: ${url.host}\r\n\r\n`);
        const answered = async (n: number) => {
          for (let i = 0; i < 400 && answers() < n && !closed; i++) await new Promise((r) => setTimeout(r, 25));
          return answers();
        };
        try {
          await new Promise((r) => socket.once('connect', r));
          ask();
          assert.equal(await answered(1), 1, base);
          const timeout = Number(/keep-alive: timeout=(\d+)/i.exec(received)?.[1]);
          assert.ok(timeout >= 300, `the server says it keeps the connection ${timeout} s`);
          await new Promise((r) => setTimeout(r, pauseMs));
          assert.equal(closed, false, `${base} closed the idle connection`);
          ask();
          assert.equal(await answered(2), 2, base);
        } finally {
          socket.destroy();
        }
      }),
    );
  });
});
