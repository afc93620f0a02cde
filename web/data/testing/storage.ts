// The storage handles that tests outside web/data/ may reach: the local database,
// the back-end client (rows as records), the push and the pull, to arrange a case
// and to check what a feature wrote.
export { asSyncedRow, db, DB_NAME, DB_UPDATED_EVENT, generateUuid, HalvorineDatabase } from "../db";
export { recordClient as supabase, supabase as typedBackend } from "../supabase";
export { pushSyncQueue } from "../syncPush";
export { pullTablesFromServer } from "../syncPull";
