// Reading the back-end's error answers: which column it lacks, whether a
// unique key clashed and on which key, whether a reference is missing.

export interface BackendError {
  code?: string | null;
  message?: string | null;
  details?: string | null;
  hint?: string | null;
}

const SCHEMA_CACHE_COLUMN = /Could not find the '(\w+)' column of '[^']*' in the schema cache/i;
const UNDEFINED_COLUMN_QUOTED = /column "(\w+)"[^"]*?\bdoes not exist/i;
const UNDEFINED_COLUMN_DOTTED = /column (?:\w+\.)?(\w+) does not exist/i;

/** Columns a write must never lose: without them the row is not addressable or not the shop's. */
const PROTECTED_COLUMNS = new Set(["id", "shop_id"]);

/** The column of a "Could not find the '<column>' column of '<table>' in the schema cache" message. */
export function missingColumnFromError(message: string | null | undefined): string | null {
  if (!message) return null;
  const m = SCHEMA_CACHE_COLUMN.exec(message);
  return m ? m[1] : null;
}

function undefinedColumnFromMessage(message: string): string | null {
  const m = UNDEFINED_COLUMN_QUOTED.exec(message) ?? UNDEFINED_COLUMN_DOTTED.exec(message);
  return m ? m[1] : null;
}

/** True for the schema-cache form, or an undefined-column message/code (naming `column` when given). */
export function isMissingColumnError(message: string | null | undefined, column?: string): boolean {
  if (!message) return false;
  const cached = missingColumnFromError(message);
  if (cached) return column === undefined || cached.toLowerCase() === column.toLowerCase();
  const lower = message.toLowerCase();
  if (!lower.includes("does not exist") && !lower.includes("42703")) return false;
  return column === undefined || lower.includes(column.toLowerCase());
}

/**
 * The column to remove from `row` before retrying a write that failed with `error`,
 * or null when the error is not about a missing column the row holds.
 * The name is parsed from the message exactly; `id` and `shop_id` are never offered.
 */
export function strippableColumn(error: BackendError | null | undefined, row: Record<string, unknown>): string | null {
  if (!error) return null;
  const message = error.message ?? "";
  let column = missingColumnFromError(message);
  if (!column && (error.code === "42703" || error.code === "PGRST204" || /does not exist/i.test(message))) {
    column = undefinedColumnFromMessage(message);
  }
  if (!column || PROTECTED_COLUMNS.has(column)) return null;
  return Object.prototype.hasOwnProperty.call(row, column) ? column : null;
}

export function isUniqueViolation(error: BackendError | null | undefined): boolean {
  return error?.code === "23505";
}

/** A unique clash on the primary key itself ("Key (id)=(…) already exists."). */
export function isIdUniqueViolation(error: BackendError | null | undefined): boolean {
  if (!isUniqueViolation(error)) return false;
  const text = `${error?.details ?? ""} ${error?.message ?? ""}`;
  return /Key \(id\)=/i.test(text) || /_pkey"/i.test(text);
}

export function backendMessage(error: BackendError | null | undefined, fallback = "Unknown error"): string {
  const message = error?.message;
  return typeof message === "string" && message.trim() !== "" ? message : fallback;
}

/**
 * The request never got an answer from the database (no connection, a
 * dropped network): the client reports those without a code, while every
 * refusal of the back-end carries one.
 */
export function isUnanswered(error: BackendError | null | undefined): boolean {
  return !!error && !error.code;
}

/** The client's own words for a request that reached no server (each browser has its own). */
const NO_ANSWER = /^(TypeError:\s*)?(failed to fetch|load failed|networkerror|network ?error|fetch failed)/i;

/** What staff are told when a write got no answer from the back-end, in place of the client's raw text. */
export const NO_ANSWER_MESSAGE = "The server did not answer, so nothing was saved. Check the connection and try again.";

/** What people are told when a read got no answer from the back-end. */
export const NO_ANSWER_READ_MESSAGE = "The server did not answer, so this could not be loaded. Check the connection and try again.";

/** What people are told when a sign-in or an account step got no answer from the back-end. */
export const NO_ANSWER_SIGN_IN_MESSAGE = "The server did not answer, so you are not signed in. Check the connection and try again.";

/** Whether an error's text says the request got no answer at all (no connection, or none in time). */
export function isNoAnswerText(message: string | null | undefined): boolean {
  return !!message && (NO_ANSWER.test(message) || message === "network_timeout" || message === "Network error");
}

/** A failed request's words: a back-end error's message, a thrown error's, or a thrown string. */
function messageOf(error: unknown): string | null {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return null;
}

/**
 * A failed request as people are shown it: the back-end's refusal in its own words, no answer as
 * what to do (`noAnswer`, where "nothing was saved" does not fit: a read, a sign-in). Takes an
 * error answer as well as what a call threw.
 */
export function shownBackendError(error: unknown, fallback = "Unknown error", noAnswer = NO_ANSWER_MESSAGE): string {
  const message = messageOf(error);
  const text = message && message.trim() !== "" ? message : fallback;
  return isNoAnswerText(text) ? noAnswer : text;
}
