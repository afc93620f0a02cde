// Applies the local platform files and then the numbered schema migrations, each once, in order.
import { readdirSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Database } from './db.ts';

const here = dirname(fileURLToPath(import.meta.url));
export const schemaDir = join(here, '..', 'schema');
const platformDir = join(here, '..', 'platform');

function sqlFiles(dir: string): string[] {
  return readdirSync(dir)
    .filter((f) => /^\d+_.*\.sql$/.test(f))
    .sort();
}

export async function migrate(db: Database): Promise<string[]> {
  await db.exec(`create schema if not exists halvorine_meta;
    create table if not exists halvorine_meta.migrations (name text primary key, applied_at timestamptz not null default now());`);
  const applied = new Set((await db.query('select name from halvorine_meta.migrations')).rows.map((r) => String(r.name)));
  const done: string[] = [];
  for (const [dir, prefix] of [
    [platformDir, 'platform/'],
    [schemaDir, 'schema/'],
  ] as const) {
    for (const file of sqlFiles(dir)) {
      const name = prefix + file;
      if (applied.has(name)) continue;
      await db.exec(readFileSync(join(dir, file), 'utf8'));
      await db.query('insert into halvorine_meta.migrations (name) values ($1)', [name]);
      done.push(name);
    }
  }
  // Every table of the exposed schema reports its row changes to the realtime service.
  await db.exec(`do $$
    declare r record;
    begin
      for r in select tablename from pg_tables where schemaname = 'pos' loop
        execute format('create or replace trigger halvorine_realtime after insert or update or delete on pos.%I '
                       'for each row execute function realtime.capture()', r.tablename);
      end loop;
    end $$;`);
  return done;
}
