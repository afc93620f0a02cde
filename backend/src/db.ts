// The database behind the back-end: embedded PGlite by default, a PostgreSQL server when a
// connection address is given. Both answer through the same small interface.
import { PGlite } from '@electric-sql/pglite';
import { pgcrypto } from '@electric-sql/pglite/contrib/pgcrypto';
import { pg_trgm } from '@electric-sql/pglite/contrib/pg_trgm';
import pg from 'pg';

export interface QueryResult {
  rows: Record<string, unknown>[];
  affected: number;
}

export type Query = (sql: string, params?: unknown[]) => Promise<QueryResult>;

export interface Database {
  readonly kind: 'pglite' | 'postgres';
  /** Runs fn inside one transaction; it commits when fn returns and rolls back when it throws. */
  transaction<T>(fn: (q: Query) => Promise<T>): Promise<T>;
  /** Runs a script of several statements outside any request transaction. */
  exec(sql: string): Promise<void>;
  query: Query;
  close(): Promise<void>;
}

// Every value travels as text and is cast in SQL to the column's own type, so both drivers
// read the same parameters the same way.
function textParams(params: unknown[] = []): (string | null)[] {
  return params.map((p) => (p === null || p === undefined ? null : String(p)));
}

// A table filled faster than statistics follow has none the planner can use: it then takes a
// shop's later rows for a handful, reads them all and sorts them for every page of a pull, where
// the (shop, time) index answers a page from its own rows. PGlite runs no autovacuum at all, and a
// server's autovacuum looks only once a minute. Every few seconds the tables that grew by a fifth
// (and eight pages) since their last analysis are analysed again.
//
// A round samples 300 rows per unit of the statistics target: at the default of 100 that is 30,000
// rows, over half a second for the sales table on the embedded database, which runs on the service's
// own thread and so holds every request meanwhile, once every few seconds while a till pushes its
// sales. The planner needs these rounds for the tables' sizes and the rough spread of their shops and
// times, which 3,000 rows give as well (about 40 ms): the rounds sample that many. A server's own
// autovacuum still analyses its tables in full.
//
// On the embedded database the rounds vacuum the table as well: with no autovacuum, every row a till
// changes (a stock level, a name) leaves its old version behind for good, and each later read or
// write of the table steps over more of them. Vacuumed, the space is used again, so a table that is
// only changed stops growing and is looked at again only once it really holds more.
const ANALYZE_EVERY_MS = 5000;
const ROUND_STATISTICS_TARGET = 10;
const GROWN_TABLES = `select format('%I.%I', n.nspname, c.relname) as name
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where c.relkind = 'r' and n.nspname not in ('pg_catalog', 'information_schema')
   and pg_relation_size(c.oid) / current_setting('block_size')::int > greatest(c.relpages, 0) * 1.2 + 8`;

class GrownTableAnalysis {
  private readonly timer: ReturnType<typeof setInterval>;
  private running: Promise<void> | null = null;

  constructor(
    private readonly db: Pick<Database, 'query' | 'transaction' | 'exec'>,
    private readonly vacuum: boolean,
  ) {
    this.timer = setInterval(() => void this.run(), ANALYZE_EVERY_MS);
    this.timer.unref();
  }

  private run(): Promise<void> {
    this.running ??= (async () => {
      try {
        const grown = (await this.db.query(GROWN_TABLES)).rows as { name: string }[];
        for (const { name } of grown) {
          if (!this.vacuum) {
            await this.db.transaction(async (q) => {
              await q(`set local default_statistics_target = ${ROUND_STATISTICS_TARGET}`);
              await q(`analyze ${name}`);
            });
            continue;
          }
          // Vacuum cannot run inside a transaction: the target is set for the round and put back
          // (the embedded database has the one session).
          await this.db.exec(`set default_statistics_target = ${ROUND_STATISTICS_TARGET}`);
          try {
            await this.db.exec(`vacuum (analyze) ${name}`);
          } finally {
            await this.db.exec('reset default_statistics_target');
          }
        }
      } catch {
        // A table dropped meanwhile, or the database closing: the next round tries again.
      } finally {
        this.running = null;
      }
    })();
    return this.running;
  }

  /** Stops the rounds and waits for one under way. */
  async stop(): Promise<void> {
    clearInterval(this.timer);
    await this.running;
  }
}

class PgliteDatabase implements Database {
  readonly kind = 'pglite' as const;
  private readonly analysis = new GrownTableAnalysis(this, true);

  constructor(private readonly db: PGlite) {}

  static async open(dataDir: string | null): Promise<PgliteDatabase> {
    // pgcrypto checks staff PINs (bcrypt) inside the procedures that guard destructive actions;
    // pg_trgm indexes the texts the shop search looks in.
    const extensions = { pgcrypto, pg_trgm };
    const db = dataDir ? new PGlite(dataDir, { extensions }) : new PGlite({ extensions });
    await db.waitReady;
    // Each 16 MB segment of the write-ahead log was written out in zeros when it was begun, in steps
    // that the in-memory file system grows by copying: about half a second, every 10,000 sales or so,
    // charged to whichever request's write began the segment. The zeros only reserve disk space
    // ahead; without them a segment is made at its full size at once.
    await db.exec('set wal_init_zero = off');
    return new PgliteDatabase(db);
  }

  query: Query = async (sql, params) => {
    const r = await this.db.query(sql, textParams(params), { rowMode: 'object' });
    return { rows: r.rows as Record<string, unknown>[], affected: r.affectedRows ?? 0 };
  };

  async transaction<T>(fn: (q: Query) => Promise<T>): Promise<T> {
    return this.db.transaction(async (tx) =>
      fn(async (sql, params) => {
        const r = await tx.query(sql, textParams(params), { rowMode: 'object' });
        return { rows: r.rows as Record<string, unknown>[], affected: r.affectedRows ?? 0 };
      }),
    );
  }

  async exec(sql: string): Promise<void> {
    await this.db.exec(sql);
  }

  async close(): Promise<void> {
    await this.analysis.stop();
    await this.db.close();
  }
}

class ServerDatabase implements Database {
  readonly kind = 'postgres' as const;
  private readonly pool: pg.Pool;
  private readonly analysis: GrownTableAnalysis;

  constructor(url: string) {
    // Columns come back as text; the SQL itself builds JSON wherever exact types matter.
    this.pool = new pg.Pool({ connectionString: url, max: 10 });
    this.analysis = new GrownTableAnalysis(this, false);
  }

  query: Query = async (sql, params) => {
    const r = await this.pool.query(sql, textParams(params));
    return { rows: r.rows, affected: r.rowCount ?? 0 };
  };

  async transaction<T>(fn: (q: Query) => Promise<T>): Promise<T> {
    const client = await this.pool.connect();
    try {
      await client.query('begin');
      const result = await fn(async (sql, params) => {
        const r = await client.query(sql, textParams(params));
        return { rows: r.rows, affected: r.rowCount ?? 0 };
      });
      await client.query('commit');
      return result;
    } catch (err) {
      await client.query('rollback').catch(() => undefined);
      throw err;
    } finally {
      client.release();
    }
  }

  async exec(sql: string): Promise<void> {
    await this.pool.query(sql);
  }

  async close(): Promise<void> {
    await this.analysis.stop();
    await this.pool.end();
  }
}

export async function openDatabase(opts: { url?: string | null; dataDir?: string | null }): Promise<Database> {
  if (opts.url) {
    const db = new ServerDatabase(opts.url);
    await db.query('select 1');
    return db;
  }
  return PgliteDatabase.open(opts.dataDir ?? null);
}

/** Database errors carry the SQLSTATE and the server's detail and hint. */
export interface DbError {
  code?: string;
  message: string;
  detail?: string;
  hint?: string;
  constraint?: string;
}

export function asDbError(err: unknown): DbError | null {
  if (err && typeof err === 'object' && 'code' in err && typeof (err as { code: unknown }).code === 'string') {
    const e = err as { code: string; message?: string; detail?: string; hint?: string; constraint?: string };
    if (/^[0-9A-Z]{5}$/.test(e.code)) {
      return { code: e.code, message: e.message ?? '', detail: e.detail, hint: e.hint, constraint: e.constraint };
    }
  }
  return null;
}
