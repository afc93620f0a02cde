// Turning typed text into back-end filter values. Text from a user only ever
// reaches a filter through the client's per-column methods (`.ilike`, `.eq`, …),
// never by building an `or(...)` expression string out of it.

/**
 * Escapes the LIKE wildcards and the escape character itself, so typed text
 * matches literally. The REST service reads every `*` in a pattern as `%` and
 * offers no escape for it, so a typed `*` becomes the one-character wildcard:
 * the closest the service allows, never a match of everything; callers that
 * need it exact filter the answer again.
 */
export function escapeLikePattern(text: string): string {
  return text.replace(/[\\%_]/g, (c) => `\\${c}`).replace(/\*/g, "_");
}

/** An ILIKE pattern for "contains the typed text". */
export function containsPattern(text: string): string {
  return `%${escapeLikePattern(text.trim())}%`;
}
