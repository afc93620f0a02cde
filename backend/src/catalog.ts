// What the exposed schemas hold: tables and views with their columns, and callable functions.
// Every identifier that reaches SQL is looked up here first.
import type { Database } from './db.ts';

export interface Column {
  name: string;
  type: string;
  isJson: boolean;
  isArray: boolean;
  /** The column's default expression as the catalog states it, or null. */
  defaultSql?: string | null;
}

export interface Relation {
  schema: string;
  name: string;
  isView: boolean;
  columns: Map<string, Column>;
  primaryKey: string[];
  /** Columns of each unique or primary-key constraint, by constraint name. */
  uniques: Map<string, string[]>;
}

export interface FunctionArg {
  name: string;
  type: string;
  hasDefault: boolean;
}

export interface RemoteFunction {
  schema: string;
  name: string;
  args: FunctionArg[];
  returnsSet: boolean;
  returnsComposite: boolean;
  returnsVoid: boolean;
}

export const EXPOSED_SCHEMAS = ['pos', 'public'];

export class Catalog {
  private relations = new Map<string, Relation>();
  private functions = new Map<string, RemoteFunction[]>();

  constructor(private readonly db: Database) {}

  async load(): Promise<void> {
    const cols = await this.db.query(
      `select coalesce(json_agg(x), '[]'::json) as j from (
         select n.nspname as schema, c.relname as rel, c.relkind as kind, a.attname as col,
                format_type(a.atttypid, a.atttypmod) as type, t.typcategory as cat,
                pg_get_expr(d.adbin, d.adrelid) as def
           from pg_class c
           join pg_namespace n on n.oid = c.relnamespace
           join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
           join pg_type t on t.oid = a.atttypid
           left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum
          where n.nspname = any(string_to_array($1, ',')) and c.relkind in ('r', 'v', 'm', 'p')
          order by n.nspname, c.relname, a.attnum) x`,
      [EXPOSED_SCHEMAS.join(',')],
    );
    const pks = await this.db.query(
      `select coalesce(json_agg(x), '[]'::json) as j from (
         select n.nspname as schema, c.relname as rel, a.attname as col, k.conname as con, k.contype as kind
           from pg_constraint k
           join pg_class c on c.oid = k.conrelid
           join pg_namespace n on n.oid = c.relnamespace
           join unnest(k.conkey) with ordinality as u(attnum, ord) on true
           join pg_attribute a on a.attrelid = c.oid and a.attnum = u.attnum
          where k.contype in ('p', 'u') and n.nspname = any(string_to_array($1, ','))
          order by n.nspname, c.relname, u.ord) x`,
      [EXPOSED_SCHEMAS.join(',')],
    );
    const fns = await this.db.query(
      `select coalesce(json_agg(x), '[]'::json) as j from (
         select n.nspname as schema, p.proname as name, p.proretset as retset, t.typtype as rettyptype,
                p.prorettype = 'void'::regtype as retvoid, p.pronargs as nargs, p.pronargdefaults as ndefaults,
                coalesce(array_to_json(p.proargnames), '[]'::json) as argnames,
                coalesce(array_to_json(p.proargmodes), '[]'::json) as argmodes,
                (select coalesce(json_agg(format_type(x, null) order by o), '[]'::json)
                   from unnest(p.proargtypes) with ordinality as u(x, o)) as argtypes
           from pg_proc p
           join pg_namespace n on n.oid = p.pronamespace
           join pg_type t on t.oid = p.prorettype
          where n.nspname = any(string_to_array($1, ',')) and p.prokind = 'f'
            and t.typname <> 'trigger') x`,
      [EXPOSED_SCHEMAS.join(',')],
    );
    const relations = new Map<string, Relation>();
    for (const r of cols.rows[0].j as {
      schema: string;
      rel: string;
      kind: string;
      col: string;
      type: string;
      cat: string;
      def: string | null;
    }[]) {
      const key = `${r.schema}.${r.rel}`;
      let rel = relations.get(key);
      if (!rel) {
        rel = {
          schema: r.schema,
          name: r.rel,
          isView: r.kind === 'v' || r.kind === 'm',
          columns: new Map(),
          primaryKey: [],
          uniques: new Map(),
        };
        relations.set(key, rel);
      }
      rel.columns.set(r.col, {
        name: r.col,
        type: r.type,
        isJson: r.type === 'jsonb' || r.type === 'json',
        isArray: r.cat === 'A',
        defaultSql: r.def,
      });
    }
    for (const r of pks.rows[0].j as { schema: string; rel: string; col: string; con: string; kind: string }[]) {
      const rel = relations.get(`${r.schema}.${r.rel}`);
      if (!rel) continue;
      if (r.kind === 'p') rel.primaryKey.push(r.col);
      rel.uniques.set(r.con, [...(rel.uniques.get(r.con) ?? []), r.col]);
    }
    const functions = new Map<string, RemoteFunction[]>();
    for (const f of fns.rows[0].j as {
      schema: string;
      name: string;
      retset: boolean;
      rettyptype: string;
      retvoid: boolean;
      nargs: number;
      ndefaults: number;
      argnames: string[];
      argmodes: string[];
      argtypes: string[];
    }[]) {
      // Only functions whose every input argument is named can be called by name.
      const inputNames = f.argmodes.length
        ? f.argnames.filter((_, i) => f.argmodes[i] === 'i' || f.argmodes[i] === 'b' || f.argmodes[i] === 'v')
        : f.argnames.slice(0, f.nargs);
      if (inputNames.length !== f.nargs || inputNames.some((n) => !n)) continue;
      const args = inputNames.map((name, i) => ({ name, type: f.argtypes[i], hasDefault: i >= f.nargs - f.ndefaults }));
      const key = `${f.schema}.${f.name}`;
      const list = functions.get(key) ?? [];
      list.push({
        schema: f.schema,
        name: f.name,
        args,
        returnsSet: f.retset,
        returnsComposite: f.rettyptype === 'c',
        returnsVoid: f.retvoid,
      });
      functions.set(key, list);
    }
    this.relations = relations;
    this.functions = functions;
  }

  relation(schema: string, name: string): Relation | undefined {
    return this.relations.get(`${schema}.${name}`);
  }

  functionsNamed(schema: string, name: string): RemoteFunction[] {
    return this.functions.get(`${schema}.${name}`) ?? [];
  }
}

/** Double-quotes an identifier that the catalog has already vouched for. */
export function ident(name: string): string {
  return '"' + name.replace(/"/g, '""') + '"';
}

/** The text form of a JSON value for a parameter cast to the column's type. */
export function toParam(value: unknown, col: Pick<Column, 'isJson' | 'isArray'> | undefined): string | null {
  if (value === null || value === undefined) return null;
  if (col?.isJson) return JSON.stringify(value);
  if (col?.isArray && Array.isArray(value)) return arrayLiteral(value);
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function arrayLiteral(values: unknown[]): string {
  const parts = values.map((v) => {
    if (v === null || v === undefined) return 'NULL';
    if (Array.isArray(v)) return arrayLiteral(v);
    const s = typeof v === 'object' ? JSON.stringify(v) : String(v);
    return '"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
  });
  return '{' + parts.join(',') + '}';
}
