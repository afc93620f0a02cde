// The wire form of a push: the changes of one back-end table sent in one call
// of the back-end's `push_changes` procedure, and its answer, one object per
// change in the same order, read into typed values.
import { supabase } from "./supabase";
import type { BackendName } from "./tables";
import type { Json } from "./backendTypes";

type Row = Record<string, unknown>;

export type Change =
  | { op: "insert"; row: Row }
  | { op: "update"; id: string; shop_id?: string; set: Row; base?: Row; changed_at?: string }
  | { op: "delete"; id: string; shop_id?: string }
  | { op: "delete"; match: Row }
  | { op: "upsert"; on: readonly string[]; rows: Row[] }
  | { op: "delta"; id: string; shop_id?: string; column: string; amount: number; op_id: string; record?: string };

/** What the back-end said of one change. */
export type Answer =
  | { status: "applied" | "duplicate"; row?: Row; rows?: Row[]; value?: number; dropped?: string[] }
  | { status: "conflict"; row: Row; dropped?: string[] }
  | { status: "missing"; dropped?: string[] }
  | { status: "held"; hint?: string; message: string }
  | { status: "refused"; code: string; message: string; details?: string; hint?: string; constraint?: string };

export type Refusal = Extract<Answer, { status: "refused" }>;

/**
 * A call that brought no answer per change: `unanswered` (no server reached, or no reply),
 * `too_large` (413: the body is over the server's limit), `refused` (the whole call refused:
 * not signed in, no such procedure, a server error).
 */
export type CallFailure =
  { kind: "unanswered"; message: string } | { kind: "too_large" | "refused"; status: number; message: string; code?: string };

export type CallResult = { ok: true; answers: Answer[] } | { ok: false; failure: CallFailure };

const STATUSES = new Set(["applied", "duplicate", "conflict", "missing", "held", "refused"]);

function text(v: unknown): string | undefined {
  return typeof v === "string" ? v : undefined;
}

function isRow(v: unknown): v is Row {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

/** One answer object as sent, checked; anything unreadable is a refusal saying so (never taken as applied). */
function readAnswer(raw: unknown): Answer {
  if (!isRow(raw) || !STATUSES.has(String(raw.status))) {
    return { status: "refused", code: "unreadable", message: "The server's answer to this change could not be read" };
  }
  const dropped = Array.isArray(raw.dropped) ? raw.dropped.map(String) : undefined;
  const extra = dropped?.length ? { dropped } : {};
  switch (raw.status) {
    case "applied":
    case "duplicate": {
      const value =
        typeof raw.value === "number" ? raw.value : typeof raw.value === "string" && raw.value !== "" ? Number(raw.value) : undefined;
      return {
        status: raw.status,
        ...(isRow(raw.row) ? { row: raw.row } : {}),
        ...(Array.isArray(raw.rows) ? { rows: raw.rows.filter(isRow) } : {}),
        ...(value !== undefined && Number.isFinite(value) ? { value } : {}),
        ...extra,
      };
    }
    case "conflict":
      if (!isRow(raw.row)) return { status: "missing", ...extra };
      return { status: "conflict", row: raw.row, ...extra };
    case "missing":
      return { status: "missing", ...extra };
    case "held":
      return { status: "held", hint: text(raw.hint), message: text(raw.message) ?? "Held until its record is stored" };
    default:
      return {
        status: "refused",
        code: text(raw.code) ?? "",
        message: text(raw.message) ?? "Refused by the server",
        details: text(raw.details),
        hint: text(raw.hint),
        constraint: text(raw.constraint),
      };
  }
}

/** Sends one table's changes in one call. */
export async function pushChanges(table: BackendName, changes: readonly Change[]): Promise<CallResult> {
  let res: { data: unknown; error: { message?: string; code?: string } | null; status: number };
  try {
    // The changes are plain JSON values; the generated client types the argument only as Json.
    res = await supabase.rpc("push_changes", { p_table: table, p_changes: changes as unknown as Json });
  } catch (error) {
    return { ok: false, failure: { kind: "unanswered", message: error instanceof Error ? error.message : String(error) } };
  }
  const { data, error, status } = res;
  if (error) {
    const message = error.message || `HTTP ${status}`;
    // The client answers a request that reached no server (or got no reply) with status 0.
    if (!status) return { ok: false, failure: { kind: "unanswered", message } };
    if (status === 413) return { ok: false, failure: { kind: "too_large", status, message } };
    return { ok: false, failure: { kind: "refused", status, message, code: error.code ?? undefined } };
  }
  if (!Array.isArray(data) || data.length !== changes.length) {
    return { ok: false, failure: { kind: "refused", status, message: "The server's answer did not list every change" } };
  }
  return { ok: true, answers: data.map(readAnswer) };
}
