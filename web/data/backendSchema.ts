// Reads the back-end's SQL schema files (schema "pos") into tables, views and
// procedures, and writes the typed description the back-end client is built on.
// data/backendTypes.test.ts keeps data/backendTypes.ts equal to it; run it with
// BACKEND_TYPES_WRITE=1 to regenerate the file after a schema change.

export interface SchemaColumn {
  name: string;
  /** The TypeScript type of a value, without null. */
  type: string;
  nullable: boolean;
  /** True when an insert may leave the column out. */
  optional: boolean;
}

export interface SchemaFunction {
  name: string;
  args: { name: string; type: string; optional?: boolean }[];
  returns: string;
  setOf: boolean;
}

export interface ParsedSchema {
  tables: Map<string, SchemaColumn[]>;
  views: Map<string, SchemaColumn[]>;
  functions: Map<string, SchemaFunction>;
}

const NUMBER = /^(integer|int|int4|int8|bigint|smallint|numeric|decimal|real|double precision|serial|bigserial)\b/;
const STRING = /^(uuid|text|varchar|character varying|citext|timestamptz|timestamp|date|time|inet|char)\b/;

function tsType(sqlType: string): string {
  const t = sqlType.trim().toLowerCase();
  const array = t.endsWith("[]");
  const base = array ? t.slice(0, -2).trim() : t;
  let out = "Json";
  if (NUMBER.test(base)) out = "number";
  else if (STRING.test(base)) out = "string";
  else if (/^bool(ean)?\b/.test(base)) out = "boolean";
  return array ? `${out}[]` : out;
}

function stripComments(sql: string): string {
  return sql.replace(/--[^\n]*/g, "");
}

/** Splits on commas that are not inside parentheses. */
function splitTopLevel(body: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = "";
  for (const ch of body) {
    if (ch === "'") quoted = !quoted;
    if (!quoted && ch === "(") depth++;
    if (!quoted && ch === ")") depth--;
    if (!quoted && depth === 0 && ch === ",") {
      parts.push(current.trim());
      current = "";
      continue;
    }
    current += ch;
  }
  if (current.trim()) parts.push(current.trim());
  return parts;
}

/** The text between the parenthesis at `open` and its partner. */
function balanced(text: string, open: number): string {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === "(") depth++;
    if (text[i] === ")") {
      depth--;
      if (depth === 0) return text.slice(open + 1, i);
    }
  }
  return text.slice(open + 1);
}

const CONSTRAINT = /^(constraint|primary key|unique|check|foreign key|exclude)\b/i;

function parseColumn(definition: string): SchemaColumn | null {
  if (CONSTRAINT.test(definition)) return null;
  const m = /^"?([a-z_][a-z0-9_]*)"?\s+(.+)$/is.exec(definition);
  if (!m) return null;
  const rest = m[2];
  const typeMatch = /^([a-z ]+?(\[\])?)(?=\s+(not|null|default|primary|references|unique|check|generated|constraint)\b|\s*$|\()/i.exec(
    rest,
  );
  const sqlType = (typeMatch ? typeMatch[1] : rest.split(/\s+/)[0]).trim();
  const lower = rest.toLowerCase();
  const primary = /\bprimary key\b/.test(lower);
  const notNull = /\bnot null\b/.test(lower) || primary;
  const hasDefault = /\bdefault\b/.test(lower) || /\bgenerated\b/.test(lower);
  return { name: m[1], type: tsType(sqlType), nullable: !notNull, optional: !notNull || hasDefault };
}

function viewColumns(select: string, tables: Map<string, SchemaColumn[]>, source: string | null): SchemaColumn[] {
  const out: SchemaColumn[] = [];
  const from = source ? (tables.get(source) ?? []) : [];
  for (const item of splitTopLevel(select)) {
    const named = /^(.*?)\s+as\s+([a-z_][a-z0-9_]*)$/is.exec(item);
    if (named) {
      const cast = /::([a-z ]+)\s*$/i.exec(named[1]);
      const type = cast ? tsType(cast[1]) : "number";
      out.push({ name: named[2], type, nullable: true, optional: true });
      continue;
    }
    const plain = /^(?:[a-z_]+\.)?([a-z_][a-z0-9_]*)$/i.exec(item);
    if (plain) {
      const col = from.find((c) => c.name === plain[1]);
      out.push({ name: plain[1], type: col?.type ?? "Json", nullable: col?.nullable ?? true, optional: true });
    }
  }
  return out;
}

/** Every table, view and procedure of schema "pos" that the files create, later files winning. */
export function parseBackendSchema(files: string[]): ParsedSchema {
  const tables = new Map<string, SchemaColumn[]>();
  const views = new Map<string, SchemaColumn[]>();
  const functions = new Map<string, SchemaFunction>();
  for (const file of files) {
    const sql = stripComments(file);
    const tableRe = /create table(?: if not exists)?\s+pos\.([a-z_][a-z0-9_]*)\s*\(/gi;
    for (let m = tableRe.exec(sql); m; m = tableRe.exec(sql)) {
      const body = balanced(sql, m.index + m[0].length - 1);
      const columns = splitTopLevel(body)
        .map(parseColumn)
        .filter((c): c is SchemaColumn => c !== null);
      tables.set(m[1], columns);
    }
    const alterRe = /alter table(?: if exists)?\s+pos\.([a-z_][a-z0-9_]*)\s+([^;]+);/gi;
    for (let m = alterRe.exec(sql); m; m = alterRe.exec(sql)) {
      const columns = tables.get(m[1]);
      if (!columns) continue;
      for (const clause of splitTopLevel(m[2])) {
        const add = /^add column(?: if not exists)?\s+(.+)$/is.exec(clause);
        if (add) {
          const col = parseColumn(add[1]);
          if (col && !columns.some((c) => c.name === col.name)) columns.push(col);
          continue;
        }
        const alter = /^alter column\s+"?([a-z_][a-z0-9_]*)"?\s+set\s+(not null|default\b)/i.exec(clause);
        if (alter) {
          const col = columns.find((c) => c.name === alter[1]);
          if (col && /^not null$/i.test(alter[2])) col.nullable = false;
          if (col && /^default$/i.test(alter[2])) col.optional = true;
          continue;
        }
        const retype = /^alter column\s+"?([a-z_][a-z0-9_]*)"?\s+(?:set data\s+)?type\s+([a-z ]+?(?:\[\])?)(?:\s+using\b[^]*)?$/i.exec(
          clause,
        );
        if (retype) {
          const col = columns.find((c) => c.name === retype[1]);
          if (col) col.type = tsType(retype[2]);
          continue;
        }
        const rename = /^rename column\s+"?([a-z_][a-z0-9_]*)"?\s+to\s+"?([a-z_][a-z0-9_]*)"?$/i.exec(clause);
        if (rename) {
          const col = columns.find((c) => c.name === rename[1]);
          if (col) col.name = rename[2];
          continue;
        }
        const drop = /^drop column(?: if exists)?\s+"?([a-z_][a-z0-9_]*)"?/i.exec(clause);
        if (drop) {
          const at = columns.findIndex((c) => c.name === drop[1]);
          if (at >= 0) columns.splice(at, 1);
        }
      }
    }
    const viewRe = /create (?:or replace )?view\s+pos\.([a-z_][a-z0-9_]*)[^]*?\bas\s+select\s+([^]*?)\s+from\s+pos\.([a-z_][a-z0-9_]*)/gi;
    for (let m = viewRe.exec(sql); m; m = viewRe.exec(sql)) {
      views.set(m[1], viewColumns(m[2], tables, m[3]));
    }
    const fnRe =
      /create (?:or replace )?function\s+pos\.([a-z_][a-z0-9_]*)\s*\(([^)]*)\)\s*returns\s+(setof\s+)?([a-z_ ]+?)\s*(?=\blanguage\b|\bas\b|\n)/gi;
    for (let m = fnRe.exec(sql); m; m = fnRe.exec(sql)) {
      const returns = m[4].trim().toLowerCase();
      if (returns === "trigger") continue;
      const args = splitTopLevel(m[2])
        .map((a) => /^([a-z_][a-z0-9_]*)\s+(.+?)(\s+default\b.*)?$/is.exec(a.trim()))
        .filter((a): a is RegExpExecArray => a !== null)
        .map((a) => ({ name: a[1], type: tsType(a[2]), optional: !!a[3] }));
      functions.set(m[1], { name: m[1], args, returns: returns === "void" ? "undefined" : tsType(returns), setOf: !!m[3] });
    }
  }
  return { tables, views, functions };
}

function sorted<T>(map: Map<string, T>): [string, T][] {
  return [...map.entries()].sort(([a], [b]) => a.localeCompare(b));
}

function rowShape(columns: SchemaColumn[], indent: string, mode: "row" | "insert" | "update"): string {
  const lines = columns.map((c) => {
    const value = c.nullable ? `${c.type} | null` : c.type;
    const optional = mode === "update" || (mode === "insert" && c.optional) ? "?" : "";
    return `${indent}  ${c.name}${optional}: ${value};`;
  });
  return `{\n${lines.join("\n")}\n${indent}}`;
}

/** The TypeScript module that describes schema "pos" for the back-end client. */
export function renderBackendTypes(schema: ParsedSchema): string {
  const out: string[] = [];
  out.push("// Generated from backend/schema/*.sql (BACKEND_TYPES_WRITE=1 npx vitest run data/backendTypes.test.ts); do not edit by hand.");
  out.push("");
  out.push("export type Json = string | number | boolean | null | { [key: string]: Json | undefined } | Json[];");
  out.push("");
  out.push("export interface Database {");
  out.push("  pos: {");
  out.push("    Tables: {");
  for (const [name, columns] of sorted(schema.tables)) {
    out.push(`      ${name}: {`);
    out.push(`        Row: ${rowShape(columns, "        ", "row")};`);
    out.push(`        Insert: ${rowShape(columns, "        ", "insert")};`);
    out.push(`        Update: ${rowShape(columns, "        ", "update")};`);
    out.push("        Relationships: [];");
    out.push("      };");
  }
  out.push("    };");
  out.push("    Views: {");
  for (const [name, columns] of sorted(schema.views)) {
    out.push(`      ${name}: {`);
    out.push(`        Row: ${rowShape(columns, "        ", "row")};`);
    out.push("        Relationships: [];");
    out.push("      };");
  }
  out.push("    };");
  out.push("    Functions: {");
  for (const [name, fn] of sorted(schema.functions)) {
    const args = fn.args.map((a) => `${a.name}${a.optional ? "?" : ""}: ${a.type}`).join("; ");
    const returns = fn.setOf ? `${fn.returns}[]` : `${fn.returns} | null`;
    out.push(`      ${name}: { Args: ${args ? `{ ${args}; }` : "Record<string, never>"}; Returns: ${returns} };`);
  }
  out.push("    };");
  out.push("    Enums: Record<string, never>;");
  out.push("    CompositeTypes: Record<string, never>;");
  out.push("  };");
  out.push("}");
  out.push("");
  out.push('export type BackendTable = keyof Database["pos"]["Tables"];');
  out.push('export type BackendView = keyof Database["pos"]["Views"];');
  out.push('export type BackendRow<T extends BackendTable> = Database["pos"]["Tables"][T]["Row"];');
  out.push('export type BackendInsert<T extends BackendTable> = Database["pos"]["Tables"][T]["Insert"];');
  out.push('export type BackendUpdate<T extends BackendTable> = Database["pos"]["Tables"][T]["Update"];');
  out.push('export type BackendViewRow<V extends BackendView> = Database["pos"]["Views"][V]["Row"];');
  out.push("");
  out.push("/** The column names of every table and view, for checks at run time. */");
  out.push("export const BACKEND_COLUMNS: Record<BackendTable | BackendView, readonly string[]> = {");
  for (const [name, columns] of sorted(new Map([...schema.tables, ...schema.views]))) {
    out.push(`  ${name}: [${columns.map((c) => JSON.stringify(c.name)).join(", ")}],`);
  }
  out.push("};");
  out.push("");
  return out.join("\n");
}
