// The REST service at /rest/v1: table reads and writes and remote procedure calls in the query
// language of the official client, with the hosted service's statuses and error bodies.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { Catalog, EXPOSED_SCHEMAS, ident, toParam, type Column, type Relation } from './catalog.ts';
import { authenticate, type Runner } from './context.ts';
import { asDbError } from './db.ts';
import { HttpError, parseJson, readJson, readText, send, sendJson } from './http.ts';
import type { Claims, Tokens } from './jwt.ts';

type Row = Record<string, unknown>;

function apiError(status: number, code: string, message: string, details: string | null = null, hint: string | null = null): HttpError {
  return new HttpError(status, { code, details, hint, message });
}

function undefinedColumn(rel: Relation, name: string): HttpError {
  return apiError(400, '42703', `column ${rel.name}.${name} does not exist`);
}

/** The status the hosted service gives a database error, by its SQLSTATE. */
function statusOfSqlState(code: string, role: string): number {
  if (code === '42501') return role === 'anon' ? 401 : 403;
  if (code === '23503' || code === '23505') return 409;
  if (code === '42883' || code === '42P01') return 404;
  if (code === '25006') return 405;
  if (code === 'P0001') return 400;
  if (code.startsWith('08') || code.startsWith('53') || code.startsWith('57')) return 503;
  if (code.startsWith('22') || code.startsWith('23') || code.startsWith('42') || code.startsWith('21')) return 400;
  if (code.startsWith('28') || code.startsWith('0L') || code.startsWith('0P')) return 403;
  return 500;
}

function fromDbError(err: unknown, role: string): HttpError {
  if (err instanceof HttpError) return err;
  const e = asDbError(err);
  if (!e) return apiError(500, 'PGRST000', err instanceof Error ? err.message : String(err));
  return new HttpError(statusOfSqlState(e.code!, role), {
    code: e.code,
    details: e.detail ?? null,
    hint: e.hint ?? null,
    message: e.message,
  });
}

// ---------------------------------------------------------------------------------------------
// Parsing of the query language

/** Splits at commas that are outside parentheses and double quotes. */
function splitTopLevel(s: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (let i = 0; i < s.length; i++) {
    const ch = s[i];
    if (quoted) {
      if (ch === '\\' && i + 1 < s.length) {
        cur += ch + s[++i];
        continue;
      }
      if (ch === '"') quoted = false;
      cur += ch;
      continue;
    }
    if (ch === '"') quoted = true;
    else if (ch === '(') depth++;
    else if (ch === ')') depth--;
    if (ch === ',' && depth === 0) {
      out.push(cur);
      cur = '';
    } else cur += ch;
  }
  if (cur !== '' || out.length) out.push(cur);
  return out;
}

function unquote(v: string): string {
  const t = v.trim();
  if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) return t.slice(1, -1).replace(/\\(.)/g, '$1');
  return v;
}

interface ColumnRef {
  column: Column;
  /** Keys of a JSON path below the column, and whether the last step is read as text. */
  path: string[];
  asText: boolean;
}

/** A column name, possibly followed by a JSON path such as data->a->>b. */
function parseColumnRef(rel: Relation, raw: string): ColumnRef {
  const m = /^([^-]+?)((?:->>?[^-]+)*)$/.exec(raw.trim());
  if (!m) throw apiError(400, 'PGRST100', `"failed to parse" (${raw})`);
  const column = rel.columns.get(m[1]);
  if (!column) throw undefinedColumn(rel, m[1]);
  const path: string[] = [];
  let asText = false;
  const steps = m[2].match(/->>?[^-]+/g) ?? [];
  steps.forEach((step, i) => {
    const text = step.startsWith('->>');
    path.push(step.slice(text ? 3 : 2));
    if (i === steps.length - 1) asText = text;
  });
  return { column, path, asText };
}

class Params {
  readonly values: (string | null)[] = [];
  add(v: string | null): string {
    this.values.push(v);
    return `$${this.values.length}`;
  }
}

function refSql(ref: ColumnRef, params: Params): string {
  let sql = ident(ref.column.name);
  ref.path.forEach((key, i) => {
    const op = i === ref.path.length - 1 && ref.asText ? '->>' : '->';
    sql = `(${sql}${op}${params.add(key)}::text)`;
  });
  return sql;
}

/** A value compared with a column: cast to the column's type, or to text/jsonb along a JSON path. */
function valueSql(ref: ColumnRef, value: string, params: Params): string {
  const p = params.add(value);
  if (ref.path.length) return ref.asText ? `${p}::text` : `${p}::text::jsonb`;
  return `${p}::text::${ref.column.type}`;
}

const COMPARE: Record<string, string> = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

/** One condition such as "eq.5", "not.in.(1,2)" or "is.null" on a column. */
function conditionSql(rel: Relation, columnRaw: string, expr: string, params: Params): string {
  const ref = parseColumnRef(rel, columnRaw);
  let negate = false;
  let rest = expr;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw apiError(400, 'PGRST100', `"failed to parse filter (${expr})" (line 1, column 1)`);
  const op = rest.slice(0, dot);
  const value = rest.slice(dot + 1);
  const col = refSql(ref, params);
  let sql: string;
  if (op in COMPARE) {
    sql = `${col} ${COMPARE[op]} ${valueSql(ref, value, params)}`;
  } else if (op === 'like' || op === 'ilike') {
    sql = `${col}::text ${op === 'like' ? 'like' : 'ilike'} ${params.add(value.replace(/\*/g, '%'))}::text`;
  } else if (op === 'match' || op === 'imatch') {
    sql = `${col}::text ${op === 'match' ? '~' : '~*'} ${params.add(value)}::text`;
  } else if (op === 'in') {
    const m = /^\((.*)\)$/s.exec(value);
    if (!m) throw apiError(400, 'PGRST100', `"failed to parse filter (${expr})" (line 1, column 1)`);
    const items = m[1] === '' ? [] : splitTopLevel(m[1]).map(unquote);
    sql = items.length ? `${col} in (${items.map((v) => valueSql(ref, v, params)).join(', ')})` : 'false';
  } else if (op === 'is') {
    const v = value.toLowerCase();
    if (!['null', 'true', 'false', 'unknown'].includes(v)) {
      throw apiError(400, 'PGRST100', `"failed to parse filter (${expr})" (line 1, column 1)`);
    }
    sql = `${col} is ${v}`;
  } else if (op === 'isdistinct') {
    sql = `${col} is distinct from ${valueSql(ref, value, params)}`;
  } else if (op === 'cs' || op === 'cd' || op === 'ov') {
    const sqlOp = op === 'cs' ? '@>' : op === 'cd' ? '<@' : '&&';
    sql = `${col} ${sqlOp} ${valueSql(ref, value, params)}`;
  } else {
    throw apiError(400, 'PGRST100', `"failed to parse filter (${expr})" (line 1, column 1)`);
  }
  return negate ? `not (${sql})` : sql;
}

/** A logic tree such as "(a.eq.1,and(b.gt.2,c.is.null))" joined by and/or. */
function logicSql(rel: Relation, joiner: 'and' | 'or', inner: string, params: Params): string {
  const m = /^\((.*)\)$/s.exec(inner.trim());
  if (!m) throw apiError(400, 'PGRST100', `"failed to parse logic tree (${inner})" (line 1, column 1)`);
  const parts = splitTopLevel(m[1]).map((item) => {
    const t = item.trim();
    const nested = /^(not\.)?(and|or)(\(.*\))$/s.exec(t);
    if (nested) {
      const sql = logicSql(rel, nested[2] as 'and' | 'or', nested[3], params);
      return nested[1] ? `not ${sql}` : sql;
    }
    const dot = t.indexOf('.');
    if (dot < 0) throw apiError(400, 'PGRST100', `"failed to parse logic tree (${inner})" (line 1, column 1)`);
    const expr = t.slice(dot + 1);
    // A value in a logic tree may be double-quoted to hold commas or parentheses.
    const opEnd = expr.startsWith('not.') ? expr.indexOf('.', 4) : expr.indexOf('.');
    const fixed = opEnd > 0 ? expr.slice(0, opEnd + 1) + unquote(expr.slice(opEnd + 1)) : expr;
    return conditionSql(rel, t.slice(0, dot), fixed, params);
  });
  return parts.length ? `(${parts.join(` ${joiner} `)})` : 'true';
}

const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);

function whereSql(rel: Relation, query: URLSearchParams, params: Params): string {
  const conds: string[] = [];
  for (const [key, value] of query) {
    if (RESERVED.has(key)) continue;
    if (key === 'or' || key === 'and') conds.push(logicSql(rel, key, value, params));
    else if (key === 'not.or' || key === 'not.and') conds.push(`not ${logicSql(rel, key.slice(4) as 'and' | 'or', value, params)}`);
    else if (key.includes('.'))
      continue; // filters on embedded resources, which this service does not offer
    else conds.push(conditionSql(rel, key, value, params));
  }
  return conds.length ? conds.join(' and ') : 'true';
}

interface SelectItem {
  sql: string;
  alias: string;
}

const CAST_TYPES = /^(text|int|int4|int8|integer|bigint|numeric|float8|float4|boolean|bool|json|jsonb|date|uuid|timestamptz|timestamp)$/;

function selectItems(rel: Relation, select: string | null, params: Params): SelectItem[] | '*' {
  const raw = (select ?? '*').replace(/\s+/g, '');
  if (raw === '' || raw === '*') return '*';
  const items: SelectItem[] = [];
  for (const part of splitTopLevel(raw)) {
    if (part === '*') {
      for (const c of rel.columns.values()) items.push({ sql: ident(c.name), alias: c.name });
      continue;
    }
    if (part.includes('(')) {
      const target = part.replace(/^[^:]*:/, '').replace(/[!(].*$/, '');
      throw apiError(
        400,
        'PGRST200',
        `Could not find a relationship between '${rel.name}' and '${target}' in the schema cache`,
        null,
        'This local back-end does not embed related tables; read them with a second request.',
      );
    }
    let alias: string | null = null;
    let body = part;
    const colon = /^([A-Za-z_][A-Za-z0-9_]*):(?!:)(.*)$/.exec(part);
    if (colon) {
      alias = colon[1];
      body = colon[2];
    }
    let cast: string | null = null;
    const castM = /^(.*)::([a-z0-9]+)$/.exec(body);
    if (castM) {
      if (!CAST_TYPES.test(castM[2])) throw apiError(400, 'PGRST100', `"failed to parse select parameter (${select})"`);
      body = castM[1];
      cast = castM[2];
    }
    const ref = parseColumnRef(rel, body);
    let sql = refSql(ref, params);
    if (cast) sql = `${sql}::${cast}`;
    items.push({ sql, alias: alias ?? (ref.path.length ? ref.path[ref.path.length - 1] : ref.column.name) });
  }
  return items;
}

function projection(items: SelectItem[] | '*', from: string): string {
  if (items === '*') return `select * from ${from}`;
  return `select ${items.map((i) => `${i.sql} as ${ident(i.alias)}`).join(', ')} from ${from}`;
}

function orderSql(rel: Relation, order: string | null, params: Params): string {
  if (!order) return '';
  const terms = splitTopLevel(order).map((term) => {
    const bits = term.split('.');
    let colPart = bits.shift()!;
    // JSON paths may contain dots in neither keys nor operators, so the first piece is the column.
    const mods = bits;
    const ref = parseColumnRef(rel, colPart);
    colPart = refSql(ref, params);
    let dir = '';
    let nulls = '';
    for (const m of mods) {
      if (m === 'asc' || m === 'desc') dir = ` ${m}`;
      else if (m === 'nullsfirst') nulls = ' nulls first';
      else if (m === 'nullslast') nulls = ' nulls last';
      else throw apiError(400, 'PGRST100', `"failed to parse order (${order})" (line 1, column 1)`);
    }
    return `${colPart}${dir}${nulls}`;
  });
  return terms.length ? ` order by ${terms.join(', ')}` : '';
}

function intParam(v: string | null, name: string): number | null {
  if (v === null || v === '') return null;
  if (!/^\d+$/.test(v)) throw apiError(400, 'PGRST100', `"failed to parse ${name} parameter (${v})"`);
  return Number(v);
}

/** Limit and offset from the query or from a Range header ("0-9"). */
function window(req: IncomingMessage, query: URLSearchParams): { limit: number | null; offset: number } {
  let limit = intParam(query.get('limit'), 'limit');
  let offset = intParam(query.get('offset'), 'offset') ?? 0;
  const range = req.headers.range;
  if (typeof range === 'string' && /^(items=)?\d+-\d*$/.test(range.trim())) {
    const [from, to] = range
      .trim()
      .replace(/^items=/, '')
      .split('-');
    const start = Number(from);
    const rangeLimit = to === '' ? null : Number(to) - start + 1;
    offset = Math.max(offset, start);
    if (rangeLimit !== null) limit = limit === null ? rangeLimit : Math.min(limit, rangeLimit);
  }
  return { limit, offset };
}

interface Prefer {
  returnMode: 'representation' | 'minimal' | 'headers-only';
  count: boolean;
  resolution: 'merge' | 'ignore' | null;
  missingDefault: boolean;
}

function prefer(req: IncomingMessage): Prefer {
  const raw = req.headers.prefer;
  const parts = (Array.isArray(raw) ? raw.join(',') : (raw ?? '')).split(',').map((s) => s.trim());
  const p: Prefer = { returnMode: 'minimal', count: false, resolution: null, missingDefault: false };
  for (const part of parts) {
    if (part === 'return=representation') p.returnMode = 'representation';
    else if (part === 'return=headers-only') p.returnMode = 'headers-only';
    else if (part === 'count=exact' || part === 'count=planned' || part === 'count=estimated') p.count = true;
    else if (part === 'resolution=merge-duplicates') p.resolution = 'merge';
    else if (part === 'resolution=ignore-duplicates') p.resolution = 'ignore';
    else if (part === 'missing=default') p.missingDefault = true;
  }
  return p;
}

function wantsObject(req: IncomingMessage): boolean {
  return (req.headers.accept ?? '').includes('application/vnd.pgrst.object+json');
}

function stripsNulls(req: IncomingMessage): boolean {
  return (req.headers.accept ?? '').includes('nulls=stripped');
}

function schemaOf(req: IncomingMessage, reading: boolean): string {
  const h = reading ? req.headers['accept-profile'] : req.headers['content-profile'];
  const name = typeof h === 'string' && h !== '' ? h : EXPOSED_SCHEMAS[0];
  if (!EXPOSED_SCHEMAS.includes(name)) {
    throw new HttpError(406, {
      code: 'PGRST106',
      details: null,
      hint: `Only the following schemas are exposed: ${EXPOSED_SCHEMAS.join(', ')}`,
      message: `Invalid schema: ${name}`,
    });
  }
  return name;
}

function contentRange(offset: number, rows: number, total: number | null): string {
  const span = rows > 0 ? `${offset}-${offset + rows - 1}` : '*';
  return `${span}/${total === null ? '*' : total}`;
}

function singular(rows: Row[]): Row {
  if (rows.length !== 1) {
    throw apiError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${rows.length} rows`);
  }
  return rows[0];
}

function withoutNulls(rows: Row[]): Row[] {
  return rows.map((r) => Object.fromEntries(Object.entries(r).filter(([, v]) => v !== null)));
}

const AGG = (inner: string) => `select coalesce(json_agg(x), '[]'::json) as j from (${inner}) x`;

// ---------------------------------------------------------------------------------------------
// The service

export class RestService {
  constructor(
    private readonly catalog: Catalog,
    private readonly runner: Runner,
    private readonly tokens: Tokens,
  ) {}

  async handle(req: IncomingMessage, res: ServerResponse, path: string, query: URLSearchParams): Promise<void> {
    let role = 'anon';
    try {
      const claims = await authenticate(req, this.tokens);
      role = claims.role;
      const method = req.method ?? 'GET';
      const rpc = /^rpc\/([^/]+)$/.exec(path);
      if (rpc) return await this.callFunction(req, res, claims, decodeURIComponent(rpc[1]), query);
      if (!/^[^/]+$/.test(path)) throw apiError(404, 'PGRST125', `Invalid path specified in request URL`);
      const reading = method === 'GET' || method === 'HEAD';
      const schema = schemaOf(req, reading);
      const table = decodeURIComponent(path);
      const rel = this.catalog.relation(schema, table);
      if (!rel) throw apiError(404, 'PGRST205', `Could not find the table '${schema}.${table}' in the schema cache`);
      if (reading) return await this.read(req, res, claims, rel, query, method === 'HEAD');
      if (method === 'POST') return await this.insert(req, res, claims, rel, query);
      if (method === 'PATCH') return await this.update(req, res, claims, rel, query);
      if (method === 'DELETE') return await this.remove(req, res, claims, rel, query);
      throw apiError(405, 'PGRST117', `Unsupported HTTP method: ${method}`);
    } catch (err) {
      const e = fromDbError(err, role);
      sendJson(res, e.status, e.body, e.headers);
    }
  }

  private async read(req: IncomingMessage, res: ServerResponse, claims: Claims, rel: Relation, query: URLSearchParams, head: boolean) {
    const params = new Params();
    const where = whereSql(rel, query, params);
    const whereParams = params.values.length;
    const items = selectItems(rel, query.get('select'), params);
    const order = orderSql(rel, query.get('order'), params);
    const { limit, offset } = window(req, query);
    const pref = prefer(req);
    const from = `${ident(rel.schema)}.${ident(rel.name)} where ${where}${order}`;
    let sql = projection(items, from);
    if (limit !== null) sql += ` limit ${limit}`;
    if (offset) sql += ` offset ${offset}`;
    const { rows, total } = await this.runner.as(claims, async (q) => {
      const rows = head ? [] : ((await q(AGG(sql), params.values)).rows[0].j as Row[]);
      const total = pref.count
        ? Number(
            (
              await q(
                `select count(*)::bigint as c from ${ident(rel.schema)}.${ident(rel.name)} where ${where}`,
                params.values.slice(0, whereParams),
              )
            ).rows[0].c,
          )
        : null;
      return { rows, total };
    });
    const headers: Record<string, string> = {
      'Content-Range': contentRange(offset, head ? Math.min(total ?? 0, limit ?? Infinity) : rows.length, total),
    };
    if (head) return send(res, 200, null, headers);
    this.answerRows(req, res, 200, rows, headers);
  }

  private answerRows(req: IncomingMessage, res: ServerResponse, status: number, rows: Row[], headers: Record<string, string>) {
    const out = stripsNulls(req) ? withoutNulls(rows) : rows;
    if (wantsObject(req)) return sendJson(res, status, singular(out), headers);
    sendJson(res, status, out, headers);
  }

  /** Keys of a write body, checked against the table; the columns parameter narrows them. */
  private writeColumns(rel: Relation, rows: Row[], query: URLSearchParams): Column[] {
    const listed = query.get('columns');
    const names = listed ? splitTopLevel(listed).map((s) => unquote(s.trim())) : [...new Set(rows.flatMap((r) => Object.keys(r)))];
    return names.map((name) => {
      const col = rel.columns.get(name);
      if (!col) throw apiError(400, 'PGRST204', `Could not find the '${name}' column of '${rel.name}' in the schema cache`);
      return col;
    });
  }

  private async insert(req: IncomingMessage, res: ServerResponse, claims: Claims, rel: Relation, query: URLSearchParams) {
    const text = await readText(req);
    // A batch that names its columns (as the official client's array inserts do) is parsed once,
    // by the database, straight from the body's text. Only when something is refused is the body
    // read here as well, so that a malformed body gets the answer it always got.
    const listed = query.get('columns');
    if (listed && text.trimStart().startsWith('[')) {
      try {
        await this.insertRows(req, res, claims, rel, query, text, null);
      } catch (err) {
        throw duplicateKeyDetail(err, rel, bodyRows(text));
      }
      return;
    }
    const rows = bodyRows(text);
    try {
      await this.insertRows(req, res, claims, rel, query, rowsText(text), rows);
    } catch (err) {
      throw duplicateKeyDetail(err, rel, rows);
    }
  }

  /** One insert statement for the rows of `rowsJson` (a JSON array); `rows` when already parsed. */
  private async insertRows(
    req: IncomingMessage,
    res: ServerResponse,
    claims: Claims,
    rel: Relation,
    query: URLSearchParams,
    rowsJson: string,
    rows: Row[] | null,
  ) {
    const pref = prefer(req);
    const cols = this.writeColumns(rel, rows ?? [], query);
    const params = new Params();
    const target = `${ident(rel.schema)}.${ident(rel.name)}`;
    let sql: string;
    if (cols.length === 0) {
      // Only a body read here names no column: a listed one names at least one.
      const count = rows?.length ?? 1;
      sql = `insert into ${target} default values`;
      if (count !== 1) sql = `insert into ${target} select from generate_series(1, ${count})`;
    } else {
      sql = `insert into ${target} (${cols.map((c) => ident(c.name)).join(', ')}) ${batchSelect(cols, pref.missingDefault, params.add(rowsJson))}`;
    }
    if (pref.resolution) {
      const conflictRaw = query.get('on_conflict');
      const conflict = conflictRaw ? conflictRaw.split(',').map((s) => s.trim()) : rel.primaryKey;
      for (const c of conflict) if (!rel.columns.has(c)) throw undefinedColumn(rel, c);
      if (!conflict.length)
        throw apiError(400, '42P10', 'there is no unique or exclusion constraint matching the ON CONFLICT specification');
      const updates = cols.filter((c) => !conflict.includes(c.name));
      const target = `(${conflict.map(ident).join(', ')})`;
      if (pref.resolution === 'ignore') sql += ` on conflict ${target} do nothing`;
      else {
        const sets = (updates.length ? updates : cols.filter((c) => conflict.includes(c.name))).map(
          (c) => `${ident(c.name)} = excluded.${ident(c.name)}`,
        );
        sql += sets.length ? ` on conflict ${target} do update set ${sets.join(', ')}` : ` on conflict ${target} do nothing`;
      }
    }
    await this.write(req, res, claims, rel, query, 201, sql, params);
  }

  private async update(req: IncomingMessage, res: ServerResponse, claims: Claims, rel: Relation, query: URLSearchParams) {
    const body = await readJson(req);
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw apiError(400, 'PGRST102', 'Empty or invalid json');
    const row = body as Row;
    const cols = this.writeColumns(rel, [row], query);
    const params = new Params();
    if (cols.length === 0) {
      // Nothing to change: answer as an update that matched nothing.
      return this.answerWrite(req, res, 200, [], 0, prefer(req));
    }
    const sets = cols.map((c) => `${ident(c.name)} = ${params.add(toParam(row[c.name], c))}::text::${c.type}`);
    const where = whereSql(rel, query, params);
    if (where === 'true') throw apiError(400, '21000', 'UPDATE requires a WHERE clause');
    const sql = `update ${ident(rel.schema)}.${ident(rel.name)} set ${sets.join(', ')} where ${where}`;
    await this.write(req, res, claims, rel, query, 200, sql, params);
  }

  private async remove(req: IncomingMessage, res: ServerResponse, claims: Claims, rel: Relation, query: URLSearchParams) {
    const params = new Params();
    const where = whereSql(rel, query, params);
    if (where === 'true') throw apiError(400, '21000', 'DELETE requires a WHERE clause');
    const sql = `delete from ${ident(rel.schema)}.${ident(rel.name)} where ${where}`;
    await this.write(req, res, claims, rel, query, 200, sql, params);
  }

  /** Runs one write statement and answers with the rows it touched, in the form the caller asked for. */
  private async write(
    req: IncomingMessage,
    res: ServerResponse,
    claims: Claims,
    rel: Relation,
    query: URLSearchParams,
    status: number,
    statement: string,
    params: Params,
  ) {
    const pref = prefer(req);
    const represent = pref.returnMode === 'representation';
    const selectParams = params;
    const items = represent ? selectItems(rel, query.get('select'), selectParams) : '*';
    const { rows, count } = await this.runner.as(claims, async (q) => {
      // Without rows to answer, the statement runs bare and its own count of the rows it touched
      // is the answer's: no row is kept back to be counted again.
      if (!represent) return { rows: [] as Row[], count: (await q(statement, params.values)).affected };
      const r = await q(`with w as (${statement} returning *) ${AGG(projection(items, 'w'))}`, selectParams.values);
      const rows = r.rows[0].j as Row[];
      // A single-object answer that cannot be given undoes the write, as the hosted service does.
      if (wantsObject(req)) singular(rows);
      return { rows, count: rows.length };
    });
    this.answerWrite(req, res, status, rows, count, pref);
  }

  private answerWrite(req: IncomingMessage, res: ServerResponse, status: number, rows: Row[], count: number, pref: Prefer) {
    const headers: Record<string, string> = { 'Content-Range': contentRange(0, count, pref.count ? count : null) };
    if (pref.returnMode !== 'representation') return send(res, status === 201 ? 201 : 204, null, headers);
    this.answerRows(req, res, status, rows, headers);
  }

  private async callFunction(req: IncomingMessage, res: ServerResponse, claims: Claims, name: string, query: URLSearchParams) {
    const method = req.method ?? 'POST';
    const reading = method === 'GET' || method === 'HEAD';
    const schema = schemaOf(req, reading);
    let args: Row = {};
    if (reading) {
      for (const [k, v] of query) if (!RESERVED.has(k)) args[k] = v;
    } else {
      const body = await readJson(req);
      if (body !== undefined && (body === null || typeof body !== 'object' || Array.isArray(body))) {
        throw apiError(400, 'PGRST102', 'Empty or invalid json');
      }
      args = (body as Row) ?? {};
    }
    const names = Object.keys(args);
    const fn = this.catalog
      .functionsNamed(schema, name)
      .find((f) => names.every((n) => f.args.some((a) => a.name === n)) && f.args.every((a) => a.hasDefault || names.includes(a.name)));
    if (!fn) {
      const listed = [...names].sort().join(', ');
      throw apiError(
        404,
        'PGRST202',
        `Could not find the function ${schema}.${name}(${listed}) in the schema cache`,
        null,
        `Searched for the function ${schema}.${name} with parameters ${listed || 'none'} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
      );
    }
    const params = new Params();
    const call = `${ident(fn.schema)}.${ident(fn.name)}(${fn.args
      .filter((a) => names.includes(a.name))
      .map((a) => `${ident(a.name)} => ${params.add(toParam(args[a.name], jsonness(a.type)))}::text::${a.type}`)
      .join(', ')})`;
    // The call runs first (the subquery is not flattened), then the answer's status and headers that
    // it may have set are read: a procedure answers a refusal this way when what it wrote must stay.
    const answerSettings = `current_setting('response.status', true) as status, current_setting('response.headers', true) as headers`;
    const { data, status, headers } = await this.runner.as(claims, async (q) => {
      const sql =
        fn.returnsSet || fn.returnsComposite
          ? `select x.j, ${answerSettings} from (select coalesce(json_agg(r), '[]'::json) as j from ${call} r offset 0) x`
          : `select x.j, ${answerSettings} from (select to_json(${call}) as j offset 0) x`;
      const row = (await q(sql, params.values)).rows[0];
      const rows = row.j;
      const data = fn.returnsSet || !fn.returnsComposite ? rows : ((rows as Row[])[0] ?? null);
      return { data, ...answerOverrides(row.status, row.headers) };
    });
    if (status !== null) return sendJson(res, status, data, headers);
    if (fn.returnsVoid) return send(res, 204, null, headers);
    if (method === 'HEAD') return send(res, 200, null, headers);
    if (Array.isArray(data) && wantsObject(req)) return sendJson(res, 200, singular(data as Row[]), headers);
    sendJson(res, 200, data, headers);
  }
}

/**
 * The status and headers a procedure set for its answer ("response.status", and "response.headers" as
 * a JSON array of one-header objects); unset ones read as empty.
 */
function answerOverrides(status: unknown, headers: unknown): { status: number | null; headers: Record<string, string> } {
  const code = typeof status === 'string' && /^[1-5]\d\d$/.test(status.trim()) ? Number(status.trim()) : null;
  const out: Record<string, string> = {};
  if (typeof headers === 'string' && headers.trim() !== '') {
    let list: unknown;
    try {
      list = JSON.parse(headers);
    } catch {
      throw apiError(500, 'PGRST111', 'response.headers guc must be a JSON array composed of objects with a single key and a string value');
    }
    if (!Array.isArray(list))
      throw apiError(500, 'PGRST111', 'response.headers guc must be a JSON array composed of objects with a single key and a string value');
    for (const h of list) {
      const entries = h && typeof h === 'object' ? Object.entries(h as Row) : [];
      if (entries.length !== 1 || typeof entries[0][1] !== 'string')
        throw apiError(
          500,
          'PGRST111',
          'response.headers guc must be a JSON array composed of objects with a single key and a string value',
        );
      out[entries[0][0]] = entries[0][1] as string;
    }
  }
  return { status: code, headers: out };
}

/** The rows of an insert body (an object or an array of objects); a malformed body is refused. */
function bodyRows(text: string): Row[] {
  const body = parseJson(text);
  const rows = (Array.isArray(body) ? body : [body ?? {}]) as Row[];
  if (rows.some((r) => r === null || typeof r !== 'object' || Array.isArray(r))) {
    throw apiError(400, 'PGRST102', 'All object keys must match');
  }
  return rows;
}

/** The body's text as a JSON array of rows, for the database to read: a batch is not written out again. */
function rowsText(text: string): string {
  if (text.trim() === '') return '[{}]';
  return text.trimStart().startsWith('[') ? text : `[${text}]`;
}

function literal(text: string): string {
  return `'${text.replace(/'/g, "''")}'`;
}

/**
 * The rows of a batch insert, read from one JSON parameter as the table's column types. A key that a
 * row lacks is null, or, when the caller asked for it, the column's default.
 */
function batchSelect(cols: Column[], missingDefault: boolean, param: string): string {
  const record = cols.map((c) => `${ident(c.name)} ${c.type}`).join(', ');
  if (!missingDefault) {
    return `select ${cols.map((c) => `x.${ident(c.name)}`).join(', ')} from jsonb_to_recordset(${param}::text::jsonb) as x(${record}) where true`;
  }
  const picks = cols.map(
    (c) => `case when e.j ? ${literal(c.name)} then x.${ident(c.name)} else ${c.defaultSql ? `(${c.defaultSql})::${c.type}` : 'null'} end`,
  );
  return `select ${picks.join(', ')} from jsonb_array_elements(${param}::text::jsonb) as e(j) cross join lateral jsonb_to_record(e.j) as x(${record}) where true`;
}

/**
 * The database leaves the key out of a duplicate-key error on tables under row security; the key
 * of a one-row insert is the caller's own value, so it is named as the hosted service names it.
 */
function duplicateKeyDetail(err: unknown, rel: Relation, rows: Row[]): unknown {
  const e = asDbError(err);
  if (!e || e.code !== '23505' || e.detail || rows.length !== 1 || !e.constraint) return err;
  const cols = rel.uniques.get(e.constraint);
  if (!cols || cols.some((c) => !(c in rows[0]))) return err;
  const values = cols.map((c) => {
    const v = rows[0][c];
    return v === null ? 'null' : typeof v === 'object' ? JSON.stringify(v) : String(v);
  });
  return new HttpError(409, {
    code: '23505',
    details: `Key (${cols.join(', ')})=(${values.join(', ')}) already exists.`,
    hint: null,
    message: e.message,
  });
}

function jsonness(type: string): Pick<Column, 'isJson' | 'isArray'> {
  return { isJson: type === 'json' || type === 'jsonb', isArray: type.endsWith('[]') };
}
