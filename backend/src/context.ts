// Who is asking, and running their statements under their own database role and claims so that
// the row policies decide what they may reach.
import type { IncomingMessage } from 'node:http';
import type { Database, Query } from './db.ts';
import { bearer, HttpError } from './http.ts';
import type { Claims, Tokens } from './jwt.ts';

export interface RowChange {
  schema: string;
  table: string;
  type: 'INSERT' | 'UPDATE' | 'DELETE';
  record: Record<string, unknown> | null;
  old: Record<string, unknown> | null;
  commitTimestamp: string;
}

export interface ChangeSink {
  /** True while anyone listens, so that changes are worth capturing at all. */
  wanted(): boolean;
  publish(changes: RowChange[]): void;
}

const ROLES = new Set(['anon', 'authenticated', 'service_role']);

/** The caller's claims from the bearer token, else from the API key; refused tokens end the request. */
export async function authenticate(req: IncomingMessage, tokens: Tokens): Promise<Claims> {
  const apikey = req.headers.apikey;
  const token = bearer(req) ?? (typeof apikey === 'string' ? apikey : null);
  if (!token) {
    throw new HttpError(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
  }
  const result = await tokens.verify(token);
  if ('error' in result) {
    if (result.error === 'expired') {
      throw new HttpError(
        401,
        { code: 'PGRST303', message: 'JWT expired', details: null, hint: null },
        {
          'WWW-Authenticate': 'Bearer error="invalid_token", error_description="JWT expired"',
        },
      );
    }
    throw new HttpError(401, { code: 'PGRST301', message: 'JWT could not be decoded', details: null, hint: null });
  }
  return result.claims;
}

/**
 * True when the caller is a signed-in user with a verified second factor whose session has not
 * passed it: such a caller reaches no shop data (the row policies hold the same rule).
 */
export async function owesSecondFactor(q: Query, claims: Claims | null): Promise<boolean> {
  if (!claims || claims.role !== 'authenticated' || !claims.sub || claims.aal === 'aal2') return false;
  const r = await q(`select exists (select 1 from auth.mfa_factors where user_id = $1::text::uuid and status = 'verified') as owes`, [
    claims.sub,
  ]);
  return Boolean(r.rows[0].owes);
}

export class Runner {
  constructor(
    readonly db: Database,
    private readonly sink: ChangeSink,
  ) {}

  /**
   * Runs fn in one transaction as the caller (or, with null, as the platform itself with no
   * end-user role); the row changes it made go to the subscribers after commit.
   */
  async as<T>(claims: Claims | null, fn: (q: Query) => Promise<T>): Promise<T> {
    if (claims && !ROLES.has(claims.role)) throw new HttpError(401, { message: 'Invalid role' });
    const capture = this.sink.wanted();
    const { result, changes } = await this.db.transaction(async (q) => {
      const settings = [claims ? JSON.stringify(claims) : '', claims?.sub ?? '', claims?.role ?? '', capture ? 'on' : 'off'];
      // With claims, the same statement also takes on the caller's role (what "set local role" does),
      // one round trip instead of two. The role name comes from the fixed set above.
      await q(
        `select set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true),
                set_config('request.jwt.claim.role', $3, true), set_config('halvorine.capture_changes', $4, true)` +
          (claims ? `, set_config('role', $5, true)` : ''),
        claims ? [...settings, claims.role] : settings,
      );
      const result = await fn(q);
      let changes: RowChange[] = [];
      if (capture) {
        if (claims) await q('reset role');
        const r = await q(
          `with d as (delete from realtime.changes where txid = txid_current() returning *)
           select coalesce(json_agg(d order by d.id), '[]'::json) as j from d`,
        );
        changes = (r.rows[0].j as Record<string, unknown>[]).map(toChange);
      }
      return { result, changes };
    });
    if (changes.length) this.sink.publish(changes);
    return result;
  }
}

function toChange(r: Record<string, unknown>): RowChange {
  return {
    schema: String(r.schema_name),
    table: String(r.table_name),
    type: r.change_type as RowChange['type'],
    record: (r.record as Record<string, unknown>) ?? null,
    old: (r.old_record as Record<string, unknown>) ?? null,
    commitTimestamp: new Date(String(r.committed_at)).toISOString(),
  };
}
