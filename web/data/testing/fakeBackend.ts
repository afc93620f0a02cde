// An in-memory stand-in for the back-end's REST answers, served through fetch,
// for unit tests that must not need a server. It speaks the subset the data
// layer uses: filters, ordering, ranges, inserts, updates, upserts, deletes,
// the two stock procedures, and the back-end's error bodies.

import { db } from "../db";
import { setBackendAnswers } from "../reachability";

type Row = Record<string, unknown>;

export interface FakeTableOptions {
  /** Known columns: writes naming another column fail like a stale schema cache. */
  columns?: string[];
  /** Unique keys besides `id`. */
  unique?: string[][];
  /** Foreign keys: column → table that must hold the id. */
  references?: Record<string, string>;
}

interface Filter {
  column: string;
  op: string;
  value: string;
}

export interface FakeRequest {
  method: string;
  table: string;
  params: URLSearchParams;
  body: unknown;
}

function parseFilters(params: URLSearchParams): Filter[] {
  const reserved = new Set(["select", "order", "limit", "offset", "on_conflict", "columns"]);
  const out: Filter[] = [];
  for (const [key, raw] of params) {
    if (reserved.has(key)) continue;
    const dot = raw.indexOf(".");
    out.push({ column: key, op: raw.slice(0, dot), value: raw.slice(dot + 1) });
  }
  return out;
}

function compare(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === null || a === undefined) return 1;
  if (b === null || b === undefined) return -1;
  if (typeof a === "number" && typeof b === "number") return a - b;
  const ta = typeof a === "string" ? Date.parse(a) : NaN;
  const tb = typeof b === "string" ? Date.parse(b) : NaN;
  if (/^\d{4}-\d\d-\d\dT/.test(String(a)) && !Number.isNaN(ta) && !Number.isNaN(tb)) {
    if (ta !== tb) return ta - tb;
  }
  return String(a) < String(b) ? -1 : String(a) > String(b) ? 1 : 0;
}

function matches(row: Row, f: Filter): boolean {
  const v = row[f.column];
  switch (f.op) {
    case "eq":
      return v !== null && v !== undefined && compare(v, coerce(v, f.value)) === 0;
    case "neq":
      return compare(v, coerce(v, f.value)) !== 0;
    case "gt":
      return v !== null && v !== undefined && compare(v, coerce(v, f.value)) > 0;
    case "gte":
      return v !== null && v !== undefined && compare(v, coerce(v, f.value)) >= 0;
    case "lt":
      return v !== null && v !== undefined && compare(v, coerce(v, f.value)) < 0;
    case "lte":
      return v !== null && v !== undefined && compare(v, coerce(v, f.value)) <= 0;
    case "is":
      return f.value === "null" ? v === null || v === undefined : String(v) === f.value;
    case "in": {
      const list = f.value
        .replace(/^\(|\)$/g, "")
        .split(",")
        .map((s) => s.replace(/^"|"$/g, ""));
      return list.some((x) => compare(v, coerce(v, x)) === 0);
    }
    case "ilike": {
      const pattern = f.value
        .replace(/[.+?^${}()|[\]\\]/g, "\\$&")
        .replace(/\*/g, ".*")
        .replace(/%/g, ".*");
      return new RegExp(`^${pattern}$`, "i").test(String(v ?? ""));
    }
    default:
      throw new Error(`fake back-end: filter ${f.op} not supported`);
  }
}

function coerce(sample: unknown, text: string): unknown {
  if (typeof sample === "number") return Number(text);
  if (typeof sample === "boolean") return text === "true";
  return text;
}

function pick(row: Row, select: string | null): Row {
  if (!select || select === "*") return { ...row };
  const out: Row = {};
  for (const c of select.split(",").map((s) => s.trim())) out[c] = row[c] ?? null;
  return out;
}

export class FakeBackend {
  tables = new Map<string, Map<string, Row>>();
  options = new Map<string, FakeTableOptions>();
  requests: FakeRequest[] = [];
  /** Calls of each remote procedure, with their arguments. */
  rpcCalls: { name: string; args: Row }[] = [];
  /** Calls of the batch procedure (its changes' stock procedures are listed in `rpcCalls` too). */
  pushCalls: { table: string; changes: Row[] }[] = [];
  /** Relative changes applied, by their op id, with the level after. */
  private appliedOps = new Map<string, unknown>();
  private failures: { match: (r: FakeRequest) => boolean; status: number; body: Row; times: number }[] = [];
  private latencyMs = 0;
  /** Runs before each request is answered (a test's way to act "while it is on its way"). */
  beforeAnswer: ((r: FakeRequest) => Promise<void> | void) | null = null;
  offline = false;

  table(name: string, options: FakeTableOptions = {}): this {
    this.options.set(name, options);
    if (!this.tables.has(name)) this.tables.set(name, new Map());
    return this;
  }

  seed(name: string, rows: Row[]): this {
    const t = this.tables.get(name) ?? new Map<string, Row>();
    this.tables.set(name, t);
    for (const r of rows) t.set(String(r.id), { ...r });
    return this;
  }

  rows(name: string): Row[] {
    return [...(this.tables.get(name)?.values() ?? [])].map((r) => ({ ...r }));
  }

  row(name: string, id: string): Row | undefined {
    const r = this.tables.get(name)?.get(id);
    return r ? { ...r } : undefined;
  }

  clearFailures(): this {
    this.failures = [];
    return this;
  }

  /** The next `times` requests that match answer with this error body. */
  failWhen(match: (r: FakeRequest) => boolean, status: number, body: Row, times = 1): this {
    this.failures.push({ match, status, body, times });
    return this;
  }

  latency(ms: number): this {
    this.latencyMs = ms;
    return this;
  }

  fetch: typeof fetch = async (input, init) => {
    const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
    if (this.offline) throw new TypeError("Failed to fetch");
    if (this.latencyMs) await new Promise((r) => setTimeout(r, this.latencyMs));
    const method = (init?.method ?? "GET").toUpperCase();
    const headers = new Headers(init?.headers);
    const text = typeof init?.body === "string" ? init.body : "";
    const body: unknown = text ? JSON.parse(text) : undefined;
    const path = url.pathname.replace(/^\/rest\/v1\//, "");
    const req: FakeRequest = { method, table: path, params: url.searchParams, body };
    this.requests.push(req);
    if (this.beforeAnswer) await this.beforeAnswer(req);
    const failure = this.failures.find((f) => f.times > 0 && f.match(req));
    if (failure) {
      failure.times--;
      return json(failure.status, failure.body);
    }
    if (path.startsWith("rpc/")) return this.rpc(path.slice(4), (body ?? {}) as Row);
    if (!url.pathname.startsWith("/rest/v1/")) return json(404, { message: "not found" });
    const single = (headers.get("Accept") ?? "").includes("vnd.pgrst.object");
    const prefer = headers.get("Prefer") ?? "";
    switch (method) {
      case "GET":
      case "HEAD":
        return this.select(path, url.searchParams, prefer, single, method === "HEAD");
      case "POST":
        return this.insert(path, url.searchParams, prefer, body);
      case "PATCH":
        return this.update(path, url.searchParams, body as Row);
      case "DELETE":
        return this.remove(path, url.searchParams);
      default:
        return json(405, { message: "method" });
    }
  };

  private store(name: string): Map<string, Row> {
    let t = this.tables.get(name);
    if (!t) {
      t = new Map();
      this.tables.set(name, t);
    }
    return t;
  }

  private unknownColumn(name: string, row: Row): Response | null {
    const cols = this.options.get(name)?.columns;
    if (!cols) return null;
    for (const k of Object.keys(row)) {
      if (!cols.includes(k)) {
        return json(400, {
          code: "PGRST204",
          message: `Could not find the '${k}' column of '${name}' in the schema cache`,
          details: null,
          hint: null,
        });
      }
    }
    return null;
  }

  private violation(name: string, row: Row, selfId?: string): Response | null {
    const body = this.violationBody(name, row, selfId);
    return body ? json(409, body) : null;
  }

  /** The error body of a unique or foreign key a row would break. */
  private violationBody(name: string, row: Row, selfId?: string): Row | null {
    const t = this.store(name);
    const keys = [["id"], ...(this.options.get(name)?.unique ?? [])];
    for (const key of keys) {
      for (const other of t.values()) {
        if (selfId !== undefined && String(other.id) === selfId) continue;
        if (key.every((k) => row[k] !== undefined && row[k] !== null && other[k] === row[k])) {
          const constraint = `${name}_${key.join("_")}_${key[0] === "id" ? "pkey" : "key"}`;
          return {
            code: "23505",
            constraint,
            message: `duplicate key value violates unique constraint "${constraint}"`,
            details: `Key (${key.join(", ")})=(${key.map((k) => String(row[k])).join(", ")}) already exists.`,
            hint: null,
          };
        }
      }
    }
    const refs = this.options.get(name)?.references ?? {};
    for (const [col, target] of Object.entries(refs)) {
      const v = row[col];
      if (v !== null && v !== undefined && !this.store(target).has(String(v))) {
        return {
          code: "23503",
          constraint: `${name}_${col}_fkey`,
          message: `insert or update on table "${name}" violates foreign key constraint "${name}_${col}_fkey"`,
          details: `Key (${col})=(${String(v)}) is not present in table "${target}".`,
          hint: null,
        };
      }
    }
    return null;
  }

  private filtered(name: string, params: URLSearchParams): Row[] {
    const filters = parseFilters(params);
    return [...this.store(name).values()].filter((r) => filters.every((f) => matches(r, f)));
  }

  private select(name: string, params: URLSearchParams, prefer: string, single: boolean, head: boolean): Response {
    let rows = this.filtered(name, params);
    const total = rows.length;
    const order = params.get("order");
    if (order) {
      const keys = order.split(",").map((o) => o.split("."));
      rows.sort((a, b) => {
        for (const [col, dir] of keys) {
          const c = compare(a[col], b[col]);
          if (c !== 0) return dir === "desc" ? -c : c;
        }
        return 0;
      });
    }
    const offset = Number(params.get("offset") ?? 0);
    const limit = params.has("limit") ? Number(params.get("limit")) : rows.length;
    rows = rows.slice(offset, offset + limit);
    const out = rows.map((r) => pick(r, params.get("select")));
    const extra: Record<string, string> = {};
    if (prefer.includes("count=exact")) extra["Content-Range"] = `${offset}-${offset + out.length - 1}/${total}`;
    if (single) {
      if (out.length !== 1) {
        return json(406, {
          code: "PGRST116",
          message: "JSON object requested, multiple (or no) rows returned",
          details: `The result contains ${out.length} rows`,
          hint: null,
        });
      }
      return json(200, out[0], extra);
    }
    return head ? new Response(null, { status: 200, headers: extra }) : json(200, out, extra);
  }

  private insert(name: string, params: URLSearchParams, prefer: string, body: unknown): Response {
    const rows = (Array.isArray(body) ? body : [body]) as Row[];
    const upsert = prefer.includes("resolution=merge-duplicates");
    const conflict = (params.get("on_conflict") ?? "id").split(",");
    const t = this.store(name);
    const written: Row[] = [];
    for (const raw of rows) {
      const bad = this.unknownColumn(name, raw);
      if (bad) return bad;
      const row: Row = { ...raw };
      if (row.id === undefined) row.id = `gen-${t.size + 1}-${Math.random().toString(36).slice(2)}`;
      const merged = upsert ? mergeOnKey(t, conflict, row) : null;
      if (merged) {
        written.push(merged);
        continue;
      }
      const clash = this.violation(name, row);
      if (clash) return clash;
      t.set(String(row.id), row);
      written.push(row);
    }
    const wantRows = prefer.includes("return=representation");
    return wantRows
      ? json(
          201,
          written.map((r) => pick(r, params.get("select"))),
        )
      : new Response(null, { status: 201 });
  }

  private update(name: string, params: URLSearchParams, patch: Row): Response {
    const bad = this.unknownColumn(name, patch);
    if (bad) return bad;
    const targets = this.filtered(name, params);
    for (const r of targets) {
      const clash = this.violation(name, { ...r, ...patch }, String(r.id));
      if (clash) return clash;
    }
    const t = this.store(name);
    const out: Row[] = [];
    for (const r of targets) {
      const next = { ...r, ...patch };
      t.set(String(r.id), next);
      out.push(pick(next, params.get("select")));
    }
    return params.has("select") ? json(200, out) : new Response(null, { status: 204 });
  }

  private remove(name: string, params: URLSearchParams): Response {
    const targets = this.filtered(name, params);
    const t = this.store(name);
    for (const r of targets) t.delete(String(r.id));
    return params.has("select")
      ? json(
          200,
          targets.map((r) => pick(r, params.get("select"))),
        )
      : new Response(null, { status: 204 });
  }

  private rpc(name: string, args: Row): Response | Promise<Response> {
    if (name === "push_changes") return this.pushChanges(String(args.p_table), (args.p_changes ?? []) as Row[]);
    this.rpcCalls.push({ name, args });
    if (name in ADJUSTED) return new Response(this.rpcAnswer(name, args), { status: 200, headers: { "Content-Type": "application/json" } });
    if (name === "delete_sale_transaction") {
      const rows = this.store("transactions");
      const row = rows.get(String(args.p_transaction_id));
      if (!row || row.shop_id !== args.p_shop_id) return json(200, { deleted: false });
      if (row.type !== "sale") return json(400, { code: "P0001", message: "Only sale transactions can be deleted" });
      rows.delete(String(args.p_transaction_id));
      return json(200, { deleted: true, receipt_number: row.receipt_number ?? null });
    }
    return json(404, { code: "PGRST202", message: `Could not find the function pos.${name}` });
  }

  /**
   * The batch procedure: each change applied in order as the REST write it stands for would be
   * (so a failure a test sets for that write refuses the change, or fails the whole call when it is
   * the server's, and `beforeAnswer` sees it), answered per change.
   */
  private async pushChanges(table: string, changes: Row[]): Promise<Response> {
    this.pushCalls.push({ table, changes });
    const t = this.store(table);
    const answers: Row[] = [];
    for (const change of changes) {
      const id = String(change.id ?? (change.row as Row | undefined)?.id ?? "");
      const shop = typeof change.shop_id === "string" ? change.shop_id : undefined;
      const sub = this.subRequest(table, change);
      if (this.beforeAnswer) await this.beforeAnswer(sub);
      const failure = this.failures.find((f) => f.times > 0 && f.match(sub));
      if (failure) {
        failure.times--;
        if (failure.status >= 500 || failure.status === 413 || failure.status === 401) return json(failure.status, failure.body);
        answers.push({
          status: "refused",
          code: failure.body.code ?? "P0001",
          message: failure.body.message,
          details: failure.body.details,
          hint: failure.body.hint,
        });
        continue;
      }
      const known = this.options.get(table)?.columns;
      const keep = (row: Row): { row: Row; dropped: string[] } => {
        if (!known) return { row, dropped: [] };
        const out: Row = {};
        const dropped: string[] = [];
        for (const [k, v] of Object.entries(row)) {
          if (known.includes(k)) out[k] = v;
          else dropped.push(k);
        }
        return { row: out, dropped };
      };
      const refused = (body: Row): Row => ({ status: "refused", ...body });
      switch (change.op) {
        case "insert": {
          const { row, dropped } = keep({ ...(change.row as Row) });
          const extra = dropped.length ? { dropped } : {};
          const existing = t.get(String(row.id));
          if (existing) {
            // The same row sent again keeps the level relative changes have moved since.
            const level = ADJUSTED_TABLES.get(table);
            const next = { ...existing, ...row, ...(level && level in existing ? { [level]: existing[level] } : {}) };
            const clash = this.violationBody(table, next, String(row.id));
            if (clash) answers.push({ ...refused(clash), ...extra });
            else {
              t.set(String(row.id), next);
              answers.push({ status: "duplicate", row: { ...next }, ...extra });
            }
            break;
          }
          const clash = this.violationBody(table, row);
          if (clash) answers.push({ ...refused(clash), ...extra });
          else {
            t.set(String(row.id), row);
            answers.push({ status: "applied", row: { ...row }, ...extra });
          }
          break;
        }
        case "update": {
          const current = t.get(id);
          if (!current || (shop && current.shop_id !== shop)) {
            answers.push({ status: "missing" });
            break;
          }
          const { row: set, dropped } = keep({ ...(change.set as Row) });
          const extra = dropped.length ? { dropped } : {};
          const base = change.base as Row | undefined;
          const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
          if (base && Object.keys(base).some((k) => !same(current[k], base[k]))) {
            answers.push({ status: "conflict", row: { ...current }, ...extra });
            break;
          }
          const changedAt = typeof change.changed_at === "string" ? Date.parse(change.changed_at) : NaN;
          const currentAt = typeof current.updated_at === "string" ? Date.parse(current.updated_at) : NaN;
          if (!base && Number.isFinite(changedAt) && Number.isFinite(currentAt) && currentAt - changedAt > 3000) {
            answers.push({ status: "conflict", row: { ...current }, ...extra });
            break;
          }
          if (Object.keys(set).every((k) => same(current[k], set[k]))) {
            answers.push({ status: "duplicate", row: { ...current }, ...extra });
            break;
          }
          const next = { ...current, ...set };
          if ("updated_at" in current) next.updated_at = new Date().toISOString();
          const clash = this.violationBody(table, next, id);
          if (clash) answers.push({ ...refused(clash), ...extra });
          else {
            t.set(id, next);
            answers.push({ status: "applied", row: { ...next }, ...extra });
          }
          break;
        }
        case "delete": {
          const match = change.match as Row | undefined;
          for (const r of [...t.values()]) {
            const hit = match ? Object.entries(match).every(([k, v]) => r[k] === v) : String(r.id) === id && (!shop || r.shop_id === shop);
            if (hit) t.delete(String(r.id));
          }
          answers.push({ status: "applied" });
          break;
        }
        case "upsert": {
          const on = change.on as string[];
          const rows: Row[] = [];
          for (const raw of change.rows as Row[]) {
            const row: Row = { ...raw };
            const merged = mergeOnKey(t, on, row);
            if (merged) {
              rows.push(merged);
              continue;
            }
            if (row.id === undefined) row.id = `gen-${t.size + 1}-${Math.random().toString(36).slice(2)}`;
            t.set(String(row.id), row);
            rows.push(row);
          }
          answers.push({ status: "applied", rows });
          break;
        }
        case "delta": {
          const procedure = DELTA_PROCEDURES[String(change.column)];
          const opId = String(change.op_id);
          if (this.appliedOps.has(opId)) {
            answers.push({ status: "duplicate", value: this.appliedOps.get(opId) });
            break;
          }
          const args: Row = { p_id: id, p_delta: change.amount, p_op_id: opId };
          if (procedure === "adjust_inventory_stock") args.p_shop_id = shop ?? "";
          if (typeof change.record === "string") args.p_transaction_id = change.record;
          if (typeof change.record === "string" && !this.store("transactions").has(change.record)) {
            answers.push({ status: "held", hint: "record_not_stored", message: "The record of this change is not stored" });
            break;
          }
          const value = JSON.parse(this.rpcAnswer(procedure, args)) as unknown;
          if (typeof value !== "number") answers.push({ status: "missing" });
          else {
            this.appliedOps.set(opId, value);
            answers.push({ status: "applied", value });
          }
          break;
        }
        default:
          return json(400, { code: "22023", message: `unknown change ${String(change.op)}` });
      }
    }
    return json(200, answers);
  }

  /** The REST request a change stands for, for the failures a test sets. */
  private subRequest(table: string, change: Row): FakeRequest {
    const params = new URLSearchParams();
    if (change.id !== undefined) params.set("id", `eq.${String(change.id)}`);
    switch (change.op) {
      case "insert":
        return { method: "POST", table, params, body: change.row };
      case "upsert":
        return { method: "POST", table, params, body: change.rows };
      case "update":
        return { method: "PATCH", table, params, body: change.set };
      case "delete":
        return { method: "DELETE", table, params, body: undefined };
      default: {
        const procedure = DELTA_PROCEDURES[String(change.column)];
        return {
          method: "POST",
          table: `rpc/${procedure}`,
          params,
          body: { p_id: change.id, p_delta: change.amount, p_op_id: change.op_id },
        };
      }
    }
  }

  /** A stock procedure's answer as its body text. */
  private rpcAnswer(name: string, args: Row): string {
    if (!this.rpcCalls.some((c) => c.args === args)) this.rpcCalls.push({ name, args });
    const [table, column] = ADJUSTED[name];
    const row = this.store(table).get(String(args.p_id));
    if (!row || (args.p_shop_id && row.shop_id !== args.p_shop_id)) return "null";
    const next = Number(row[column] ?? 0) + Number(args.p_delta);
    row[column] = name === "adjust_promo_uses" ? Math.max(0, next) : next;
    return JSON.stringify(row[column]);
  }
}

/** The stock procedures: the table and column each moves. */
const ADJUSTED: Record<string, [table: string, column: string]> = {
  adjust_inventory_stock: ["inventory", "stock_level"],
  adjust_batch_remaining: ["stock_batches", "qty_remaining"],
  adjust_promo_uses: ["promo_codes", "uses_count"],
};

/** The level column of each table a stock procedure moves. */
const ADJUSTED_TABLES = new Map(Object.values(ADJUSTED));

/** The procedure that applies a delta, by the column it moves. */
const DELTA_PROCEDURES: Record<string, string> = {
  stock_level: "adjust_inventory_stock",
  qty_remaining: "adjust_batch_remaining",
  uses_count: "adjust_promo_uses",
};

/** An upsert's row laid over the row holding the same key, if there is one. */
function mergeOnKey(t: Map<string, Row>, key: readonly string[], row: Row): Row | null {
  const existing = [...t.values()].find((o) => key.every((k) => o[k] === row[k]));
  if (!existing) return null;
  const merged = { ...existing, ...row, id: existing.id };
  t.set(String(existing.id), merged);
  return merged;
}

function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json", ...headers },
  });
}

/** Installs a fake as the page's fetch for the duration of a test file. */
export function installFakeBackend(fake: FakeBackend): () => void {
  const original = globalThis.fetch;
  globalThis.fetch = fake.fetch;
  // A fresh back-end answers: what an earlier test's outage taught the data layer is forgotten.
  setBackendAnswers(true);
  return () => {
    globalThis.fetch = original;
    setBackendAnswers(true);
  };
}

/**
 * Test-file set-up: before each test a fresh fake (shaped by `configure`) answers
 * fetch, the local database and storage are empty and sync logging is quiet.
 */
export function useFakeBackend(configure?: (fake: FakeBackend) => void): { fake: FakeBackend } {
  const state = { fake: new FakeBackend() };
  let restore = () => {};
  beforeEach(async () => {
    state.fake = new FakeBackend();
    configure?.(state.fake);
    restore = installFakeBackend(state.fake);
    localStorage.clear();
    sessionStorage.clear();
    await Promise.all(db.tables.map((t) => t.clear()));
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => {
    restore();
    vi.restoreAllMocks();
  });
  return state;
}
