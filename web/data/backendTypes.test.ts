import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseBackendSchema, renderBackendTypes } from "./backendSchema";

const schemaDir = join(__dirname, "..", "..", "backend", "schema");
const typesFile = join(__dirname, "backendTypes.ts");

function schemaFiles(): string[] {
  return readdirSync(schemaDir)
    .filter((f) => f.endsWith(".sql"))
    .sort()
    .map((f) => readFileSync(join(schemaDir, f), "utf8"));
}

describe("back-end types", () => {
  it("match the SQL schema of the local back-end", () => {
    const expected = renderBackendTypes(parseBackendSchema(schemaFiles()));
    if (process.env.BACKEND_TYPES_WRITE === "1") writeFileSync(typesFile, expected);
    const actual = readFileSync(typesFile, "utf8");
    // Out of date: run BACKEND_TYPES_WRITE=1 npx vitest run data/backendTypes.test.ts
    expect(actual).toBe(expected);
  });

  it("reads columns, nullability, defaults, later additions and procedures", () => {
    const parsed = parseBackendSchema([
      `create table if not exists pos.things (
        id uuid primary key default gen_random_uuid(),
        shop_id uuid not null references pos.shops (id) on delete cascade, -- owner
        qty integer not null default 0 check (qty >= 0),
        price numeric(10, 2),
        tags text[],
        meta jsonb default '{}'::jsonb,
        unique (shop_id, qty)
      );`,
      `alter table pos.things add column if not exists note text, drop column if exists tags, alter column price type jsonb using to_jsonb(price);
       alter table pos.things add column if not exists seen timestamptz;
       alter table pos.things alter column seen set not null;
       alter table pos.things rename column meta to details;
       create or replace function pos.bump(p_id text, p_delta integer, p_op_id text default null) returns integer language sql as $$ select 1 $$;
       create or replace view pos.v_things as select t.shop_id, count(*)::integer as n, sum(t.price) as total from pos.things t;`,
    ]);
    expect(parsed.tables.get("things")).toEqual([
      { name: "id", type: "string", nullable: false, optional: true },
      { name: "shop_id", type: "string", nullable: false, optional: false },
      { name: "qty", type: "number", nullable: false, optional: true },
      { name: "price", type: "Json", nullable: true, optional: true },
      { name: "details", type: "Json", nullable: true, optional: true },
      { name: "note", type: "string", nullable: true, optional: true },
      { name: "seen", type: "string", nullable: false, optional: true },
    ]);
    expect(parsed.views.get("v_things")?.map((c) => [c.name, c.type])).toEqual([
      ["shop_id", "string"],
      ["n", "number"],
      ["total", "number"],
    ]);
    expect(parsed.functions.get("bump")).toEqual({
      name: "bump",
      args: [
        { name: "p_id", type: "string", optional: false },
        { name: "p_delta", type: "number", optional: false },
        { name: "p_op_id", type: "string", optional: true },
      ],
      returns: "number",
      setOf: false,
    });
  });
});
