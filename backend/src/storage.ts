// The file storage at /storage/v1: the buckets of the application, writes only by members of the shop
// that a path belongs to, public reads of the public buckets, and signed addresses for the private
// "repair-photos", whose paths begin with their shop's id. Only raster images of a bounded size are
// stored. Bytes live under the data folder.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join, resolve, sep } from 'node:path';
import type { Database } from './db.ts';
import { authenticate, owesSecondFactor } from './context.ts';
import { HttpError, readBody, send, sendJson } from './http.ts';
import type { Claims, Tokens } from './jwt.ts';

const BUCKETS = ['repair-photos', 'inventory-photos', 'shop-assets'];

/** Buckets read only through signed addresses, by members of the shop a path begins with. */
const PRIVATE_BUCKETS = ['repair-photos'];

/** The largest file a bucket takes, in bytes. */
const MAX_FILE_BYTES = 10 * 1024 * 1024;

/** The longest a signed address may stay valid, in seconds (one week). */
const MAX_SIGNED_SECONDS = 7 * 24 * 3600;

/** The image types stored, each recognised by its first bytes, whatever type the sender names. */
const RASTER_TYPES: { type: string; matches: (b: Buffer) => boolean }[] = [
  { type: 'image/jpeg', matches: (b) => b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  { type: 'image/png', matches: (b) => b.length >= 4 && b.readUInt32BE(0) === 0x89504e47 },
  { type: 'image/gif', matches: (b) => b.length >= 6 && /^GIF8[79]a$/.test(b.toString('latin1', 0, 6)) },
  { type: 'image/webp', matches: (b) => b.length >= 12 && b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WEBP' },
];

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// Tables whose row ids appear as the first folder of a stored path.
const ENTITY_TABLES = ['shops', 'repairs', 'repair_drafts', 'inventory', 'pos_services'];

function storageError(status: number, statusCode: string, error: string, message: string): HttpError {
  return new HttpError(status, { statusCode, error, message });
}

/** A stored name: folders of safe characters, no empty, "." or ".." parts. */
function checkName(name: string): string {
  const parts = name.split('/');
  if (!name || name.length > 1024 || parts.some((p) => p === '' || p === '.' || p === '..' || /[\0\\]/.test(p))) {
    throw storageError(400, '400', 'InvalidKey', `Invalid key: ${name}`);
  }
  return name;
}

export class StorageService {
  constructor(
    private readonly db: Database,
    private readonly tokens: Tokens,
    private readonly root: string,
    private readonly publicUrl: string,
  ) {}

  private filePath(bucket: string, name: string): string {
    const base = resolve(this.root, bucket);
    const full = resolve(base, name);
    if (!full.startsWith(base + sep)) throw storageError(400, '400', 'InvalidKey', `Invalid key: ${name}`);
    return full;
  }

  async handle(req: IncomingMessage, res: ServerResponse, path: string): Promise<void> {
    try {
      const method = req.method ?? 'GET';
      const pub = /^object\/public\/([^/]+)\/(.+)$/.exec(path);
      if (pub && (method === 'GET' || method === 'HEAD'))
        return await this.readPublic(res, pub[1], decodeURIComponent(pub[2]), method === 'HEAD');
      const signed = /^object\/sign\/([^/]+)\/(.+)$/.exec(path);
      if (signed && (method === 'GET' || method === 'HEAD'))
        return await this.readSigned(req, res, signed[1], decodeURIComponent(signed[2]), method === 'HEAD');
      const claims = await authenticate(req, this.tokens).catch((err) => {
        if (err instanceof HttpError) throw storageError(400, '403', 'Unauthorized', String(err.body.message));
        throw err;
      });
      if (path === 'bucket' && method === 'GET') {
        return sendJson(
          res,
          200,
          BUCKETS.map((b) => ({
            id: b,
            name: b,
            public: !PRIVATE_BUCKETS.includes(b),
            file_size_limit: MAX_FILE_BYTES,
            allowed_mime_types: RASTER_TYPES.map((t) => t.type),
            created_at: null,
            updated_at: null,
          })),
        );
      }
      if (signed && method === 'POST') return await this.sign(req, res, claims, signed[1], [decodeURIComponent(signed[2])], true);
      const signMany = /^object\/sign\/([^/]+)$/.exec(path);
      if (signMany && method === 'POST') return await this.sign(req, res, claims, signMany[1], null, false);
      const del = /^object\/([^/]+)$/.exec(path);
      if (del && method === 'DELETE') return await this.remove(req, res, claims, del[1]);
      const list = /^object\/list\/([^/]+)$/.exec(path);
      if (list && method === 'POST') return await this.list(req, res, claims, list[1]);
      const obj = /^object\/(?:authenticated\/)?([^/]+)\/(.+)$/.exec(path);
      if (obj && (method === 'POST' || method === 'PUT')) {
        return await this.upload(
          req,
          res,
          claims,
          obj[1],
          checkName(decodeURIComponent(obj[2])),
          method === 'PUT' || req.headers['x-upsert'] === 'true',
        );
      }
      if (obj && method === 'GET') return await this.readPublic(res, obj[1], decodeURIComponent(obj[2]), false);

      throw storageError(400, '404', 'not_found', 'Not found');
    } catch (err) {
      if (err instanceof HttpError) return sendJson(res, err.status, err.body);
      console.error('[storage] request failed:', err);
      sendJson(res, 500, { statusCode: '500', error: 'internal', message: 'Internal error' });
    }
  }

  /** The user whose memberships count for this caller: none while the session owes its second factor. */
  private async memberId(claims: Claims): Promise<string | null> {
    return claims.sub && !(await owesSecondFactor(this.db.query, claims)) ? claims.sub : null;
  }

  private bucket(name: string): string {
    if (!BUCKETS.includes(name)) throw storageError(400, '404', 'Bucket not found', 'Bucket not found');
    return name;
  }

  /** The shop a new path belongs to, when the caller is one of its members; else the request is refused. */
  private async shopForPath(claims: Claims, name: string, shopFirst: boolean): Promise<string> {
    if (claims.role !== 'authenticated' || !claims.sub) {
      throw storageError(400, '403', 'Unauthorized', 'new row violates row-level security policy');
    }
    const first = name.split('/')[0];
    const r = await this.db.query('select m.shop_id::text as shop_id from pos.shop_members m where m.user_id = $1::text::uuid', [
      await this.memberId(claims),
    ]);
    const member = new Set(r.rows.map((x) => String(x.shop_id)));
    if (member.has(first)) return first;
    if (shopFirst) throw storageError(400, '403', 'Unauthorized', 'new row violates row-level security policy');
    if (/^[0-9a-f-]{36}$/i.test(first)) {
      for (const table of ENTITY_TABLES) {
        const column = table === 'shops' ? 'id' : 'shop_id';
        const row = await this.db.query(`select ${column}::text as shop_id from pos.${table} where id = $1::text::uuid`, [first]);
        if (row.rows.length) {
          const shop = String(row.rows[0].shop_id);
          if (member.has(shop)) return shop;
          throw storageError(400, '403', 'Unauthorized', 'new row violates row-level security policy');
        }
      }
    }
    // A folder not yet known (a record still being created, or a name such as "logo") belongs to the
    // caller's active shop, else to their only shop.
    const p = await this.db.query('select active_shop_id::text as s from pos.user_profiles where id = $1::text::uuid', [claims.sub]);
    const active = p.rows[0]?.s ? String(p.rows[0].s) : null;
    if (active && member.has(active)) return active;
    if (member.size === 1) return [...member][0];
    throw storageError(400, '403', 'Unauthorized', 'new row violates row-level security policy');
  }

  private async upload(req: IncomingMessage, res: ServerResponse, claims: Claims, bucketName: string, name: string, overwrite: boolean) {
    const bucket = this.bucket(bucketName);
    const shop = await this.shopForPath(claims, name, PRIVATE_BUCKETS.includes(bucket));
    const raw = await readBody(req);
    let bytes: Buffer = raw;
    let contentType = String(req.headers['content-type'] ?? 'application/octet-stream');
    if (contentType.startsWith('multipart/form-data')) {
      const form = await new Request('http://local/', {
        method: 'POST',
        headers: { 'content-type': contentType },
        body: new Uint8Array(raw),
      }).formData();
      const file = [...form.values()].find((v): v is File => typeof v !== 'string');
      if (!file) throw storageError(400, '400', 'InvalidRequest', 'No file was sent');
      bytes = Buffer.from(await file.arrayBuffer());
      contentType = file.type || 'application/octet-stream';
    }
    if (bytes.length > MAX_FILE_BYTES) {
      throw storageError(413, '413', 'Payload too large', 'The object exceeded the maximum allowed size');
    }
    // The bytes decide the type: a client that names none sends its default, which is no reason to refuse.
    const raster = RASTER_TYPES.find((t) => t.matches(bytes));
    if (!raster) {
      // Said plainly: the type the client named is not why the file is refused.
      throw storageError(400, '415', 'invalid_mime_type', 'This file is not a picture: only JPEG, PNG, GIF and WebP images can be stored.');
    }
    contentType = raster.type;
    const existing = await this.db.query('select shop_id::text as shop_id from storage.objects where bucket_id = $1 and name = $2', [
      bucket,
      name,
    ]);
    if (existing.rows.length) {
      if (!overwrite) throw storageError(400, '409', 'Duplicate', 'The resource already exists');
      if (String(existing.rows[0].shop_id) !== shop)
        throw storageError(400, '403', 'Unauthorized', 'new row violates row-level security policy');
    }
    const file = this.filePath(bucket, name);
    await mkdir(resolve(file, '..'), { recursive: true });
    await writeFile(file, bytes);
    const r = await this.db.query(
      `insert into storage.objects (bucket_id, name, owner, shop_id, content_type, size) values ($1, $2, $3::text::uuid, $4::text::uuid, $5, $6::text::bigint)
       on conflict (bucket_id, name) do update set owner = excluded.owner, content_type = excluded.content_type, size = excluded.size, updated_at = now()
       returning md5(bucket_id || '/' || name) as id`,
      [bucket, name, claims.sub, shop, contentType, bytes.length],
    );
    sendJson(res, 200, { Id: String(r.rows[0].id), Key: `${bucket}/${name}` });
  }

  private async readPublic(res: ServerResponse, bucketName: string, name: string, head: boolean) {
    const bucket = this.bucket(bucketName);
    checkName(name);
    // A private bucket answers as if the object were not there, as the hosted storage does.
    if (PRIVATE_BUCKETS.includes(bucket)) throw storageError(400, '404', 'not_found', 'Object not found');
    return this.serve(res, bucket, name, head);
  }

  /** Signed addresses of objects the caller's shop holds; one path answers alone, several as a list. */
  private async sign(req: IncomingMessage, res: ServerResponse, claims: Claims, bucketName: string, one: string[] | null, single: boolean) {
    const bucket = this.bucket(bucketName);
    const body = JSON.parse((await readBody(req)).toString('utf8') || '{}') as { expiresIn?: unknown; paths?: unknown };
    const expiresIn = Math.floor(Number(body.expiresIn));
    if (!Number.isFinite(expiresIn) || expiresIn < 1)
      throw storageError(400, '400', 'InvalidRequest', 'expiresIn must be a positive number');
    const seconds = Math.min(expiresIn, MAX_SIGNED_SECONDS);
    const names = one ?? (Array.isArray(body.paths) ? body.paths.filter((p): p is string => typeof p === 'string') : []);
    const member = await this.memberId(claims);
    const answers: { error: string | null; path: string; signedURL: string | null }[] = [];
    for (const name of names) {
      checkName(name);
      const r = await this.db.query(
        `select 1 from storage.objects o
          where o.bucket_id = $1 and o.name = $2
            and exists (select 1 from pos.shop_members m where m.shop_id = o.shop_id and m.user_id = $3::text::uuid)`,
        [bucket, name, member],
      );
      // A private object is signed only under the shop its path begins with.
      const allowed = r.rows.length > 0 && (!PRIVATE_BUCKETS.includes(bucket) || (await this.isMemberOf(member, name.split('/')[0])));
      if (!allowed) {
        answers.push({ error: 'Either the requested object does not exist or you do not have access to it', path: name, signedURL: null });
        continue;
      }
      const token = await this.tokens.signObject(`${bucket}/${name}`, seconds);
      answers.push({
        error: null,
        path: name,
        signedURL: `/object/sign/${bucket}/${encodeURIComponent(name).replace(/%2F/g, '/')}?token=${token}`,
      });
    }
    if (single) {
      if (!answers[0]?.signedURL) throw storageError(400, '404', 'not_found', 'Object not found');
      return sendJson(res, 200, { signedURL: answers[0].signedURL });
    }
    sendJson(res, 200, answers);
  }

  private async isMemberOf(userId: string | null, shopId: string): Promise<boolean> {
    if (!userId || !UUID.test(shopId)) return false;
    const r = await this.db.query('select 1 from pos.shop_members where user_id = $1::text::uuid and shop_id = $2::text::uuid', [
      userId,
      shopId,
    ]);
    return r.rows.length > 0;
  }

  private async readSigned(req: IncomingMessage, res: ServerResponse, bucketName: string, name: string, head: boolean) {
    const bucket = this.bucket(bucketName);
    checkName(name);
    const token = new URL(req.url ?? '/', 'http://local').searchParams.get('token') ?? '';
    const url = token ? await this.tokens.verifyObject(token) : null;
    if (url !== `${bucket}/${name}`) throw storageError(400, '400', 'InvalidSignature', 'The signature is invalid or has expired');
    return this.serve(res, bucket, name, head);
  }

  private async serve(res: ServerResponse, bucket: string, name: string, head: boolean) {
    const r = await this.db.query('select content_type, size from storage.objects where bucket_id = $1 and name = $2', [bucket, name]);
    if (!r.rows.length) throw storageError(400, '404', 'not_found', 'Object not found');
    const headers = {
      'Content-Type': String(r.rows[0].content_type),
      'Cache-Control': PRIVATE_BUCKETS.includes(bucket) ? 'private, max-age=3600' : 'max-age=3600',
      'X-Content-Type-Options': 'nosniff',
    };
    if (head) return send(res, 200, null, { ...headers, 'Content-Length': String(r.rows[0].size) });
    send(res, 200, await readFile(this.filePath(bucket, name)), headers);
  }

  private async remove(req: IncomingMessage, res: ServerResponse, claims: Claims, bucketName: string) {
    const bucket = this.bucket(bucketName);
    const body = JSON.parse((await readBody(req)).toString('utf8') || '{}') as { prefixes?: unknown };
    const names = Array.isArray(body.prefixes) ? body.prefixes.filter((p): p is string => typeof p === 'string').map(checkName) : [];
    const removed: Record<string, unknown>[] = [];
    for (const name of names) {
      const r = await this.db.query(
        `delete from storage.objects o
          where o.bucket_id = $1 and o.name = $2
            and exists (select 1 from pos.shop_members m where m.shop_id = o.shop_id and m.user_id = $3::text::uuid)
        returning o.name, o.bucket_id, o.created_at, o.updated_at`,
        [bucket, name, await this.memberId(claims)],
      );
      if (r.rows.length) {
        await rm(this.filePath(bucket, name), { force: true });
        removed.push({ ...r.rows[0], id: null, metadata: null });
      }
    }
    sendJson(res, 200, removed);
  }

  private async list(req: IncomingMessage, res: ServerResponse, claims: Claims, bucketName: string) {
    const bucket = this.bucket(bucketName);
    const body = JSON.parse((await readBody(req)).toString('utf8') || '{}') as { prefix?: string; limit?: number; offset?: number };
    const prefix = (body.prefix ?? '').replace(/\/?$/, body.prefix ? '/' : '');
    const r = await this.db.query(
      `select o.name, o.created_at, o.updated_at, o.content_type, o.size from storage.objects o
        where o.bucket_id = $1 and left(o.name, length($2)) = $2 and strpos(substr(o.name, length($2) + 1), '/') = 0
          and exists (select 1 from pos.shop_members m where m.shop_id = o.shop_id and m.user_id = $3::text::uuid)
        order by o.name limit $4::text::int offset $5::text::int`,
      [bucket, prefix, await this.memberId(claims), Math.min(Number(body.limit) || 100, 1000), Number(body.offset) || 0],
    );
    sendJson(
      res,
      200,
      r.rows.map((o) => ({
        name: String(o.name).slice(prefix.length),
        id: null,
        created_at: o.created_at,
        updated_at: o.updated_at,
        metadata: { mimetype: o.content_type, size: Number(o.size) },
      })),
    );
  }

  publicAddress(bucket: string, name: string): string {
    return `${this.publicUrl}/storage/v1/object/public/${bucket}/${name}`;
  }
}

export function storageRoot(scratchDir: string): string {
  return join(scratchDir, 'storage');
}
