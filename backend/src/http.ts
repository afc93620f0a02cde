// Small HTTP helpers shared by every service: bodies, JSON answers and CORS.
import type { IncomingMessage, ServerResponse } from 'node:http';

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly body: Record<string, unknown>,
    readonly headers: Record<string, string> = {},
  ) {
    super(String(body.message ?? body.msg ?? body.error ?? status));
  }
}

const MAX_BODY = 60 * 1024 * 1024;
/**
 * How much of a refused body is still read and thrown away. A client that is still sending when its
 * connection closes sees the connection reset, not the answer; so the rest is taken in first, up to
 * this much, and only a body larger still has its connection cut.
 */
const DISCARD_UP_TO = 2 * MAX_BODY;

const tooLarge = () => new HttpError(413, { message: 'Payload too large' });

/** The request body, or a 413 once it passes the limit (given after the rest is read, up to a bound). */
export function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let refused = false;
    const refuse = () => {
      refused = true;
      chunks.length = 0;
      // Past the bound the answer goes out at once and the connection closes after it.
      if (size > DISCARD_UP_TO || Number(req.headers['content-length'] ?? 0) > DISCARD_UP_TO) reject(tooLarge());
    };
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (refused) {
        if (size > DISCARD_UP_TO) refuse();
        return;
      }
      if (size > MAX_BODY) refuse();
      else chunks.push(chunk);
    });
    req.once('end', () => (refused ? reject(tooLarge()) : resolve(Buffer.concat(chunks))));
    req.once('error', reject);
    req.once('close', () => req.complete || reject(new Error('the request was aborted before its body ended')));
    if (Number(req.headers['content-length'] ?? 0) > MAX_BODY) refuse();
  });
}

/** The body as text. */
export async function readText(req: IncomingMessage): Promise<string> {
  return (await readBody(req)).toString('utf8');
}

export async function readJson(req: IncomingMessage): Promise<unknown> {
  return parseJson(await readText(req));
}

/** A body's JSON value (undefined for an empty body); text that is not JSON is refused. */
export function parseJson(text: string): unknown {
  if (text.trim() === '') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, { code: 'PGRST102', message: 'Empty or invalid json', details: null, hint: null });
  }
}

export function send(res: ServerResponse, status: number, body: string | Buffer | null, headers: Record<string, string> = {}): void {
  if (res.headersSent) return;
  // A refused body is not parsed, so the connection is not trusted with another request: it closes
  // after this answer, and the client opens a fresh one for its next request.
  if (status === 413) headers = { ...headers, Connection: 'close' };
  res.writeHead(status, headers);
  res.end(body ?? undefined);
}

export function sendJson(res: ServerResponse, status: number, value: unknown, headers: Record<string, string> = {}): void {
  send(res, status, JSON.stringify(value), { 'Content-Type': 'application/json; charset=utf-8', ...headers });
}

// Every request header that the web application and its back-end client send.
const ALLOWED_HEADERS = [
  'authorization',
  'apikey',
  'content-type',
  'accept',
  'prefer',
  'accept-profile',
  'content-profile',
  'x-client-info',
  'range',
  'range-unit',
  'x-upsert',
  'x-metadata',
  'x-supabase-api-version',
  'x-retry-count',
  'cache-control',
  'pragma',
].join(', ');

/** Sets the CORS answer for allowed origins; answers preflights. Returns true when the request is done. */
export function applyCors(req: IncomingMessage, res: ServerResponse, allowed: string[]): boolean {
  const origin = req.headers.origin;
  if (origin && allowed.includes(origin)) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Allow-Credentials', 'true');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Range, Content-Location, X-Supabase-Api-Version, Location, X-Halvorine-Device');
  }
  if (req.method === 'OPTIONS') {
    if (origin && allowed.includes(origin)) {
      res.setHeader('Access-Control-Allow-Methods', 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS');
      res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
      res.setHeader('Access-Control-Max-Age', '600');
      send(res, 204, null);
    } else {
      send(res, 403, null);
    }
    return true;
  }
  return false;
}

export function bearer(req: IncomingMessage): string | null {
  const h = req.headers.authorization;
  if (!h) return null;
  const m = /^Bearer\s+(.+)$/i.exec(h);
  return m ? m[1].trim() : null;
}
