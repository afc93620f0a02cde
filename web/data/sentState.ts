// Whether a back-end row already holds what this device has for a record.

const IGNORED = new Set(["updated_at", "created_at", "_syncStatus", "_localOnly", "_modifiedAt"]);

/**
 * True when every column of `local` (bookkeeping and change times aside) has the
 * same value in `server`: the local state is on the back-end, and nothing of it
 * would be lost by taking the back-end's copy.
 */
export function holdsLocalState(server: Record<string, unknown>, local: Record<string, unknown>): boolean {
  return Object.entries(local).every(
    ([k, v]) => IGNORED.has(k) || v === undefined || JSON.stringify(server[k] ?? null) === JSON.stringify(v ?? null),
  );
}
