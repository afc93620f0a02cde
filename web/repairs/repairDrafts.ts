// Drafts of intakes being typed: saved as the form changes, shared with the
// shop's other tills through the back-end, restored to continue, and cleaned
// away once they turned into repairs. The device's PIN, password and pattern
// never go into a draft: the form asks for them again.
import type { Tables, TablesInsert } from "../data/storage";
import {
  errorMessage,
  generateUuid,
  isOnline,
  nowIso,
  repositories,
  withNetworkTimeout,
  writeTogether,
  type StoreRow,
} from "../data/storage";
import { mayDeleteRepairs, type Repair, type RepairDeleteRights } from "./repairRecord";

export type DraftRow = StoreRow<"repairDrafts">;
export type DraftSnapshot = Record<string, unknown>;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const above0 = (v: unknown) => typeof v === "number" && Number.isFinite(v) && v > 0;
const entries = (v: unknown): [string, unknown][] => (v && typeof v === "object" && !Array.isArray(v) ? Object.entries(v as object) : []);

const TEXT_FIELDS = [
  "customer_first_name",
  "customer_last_name",
  "mobile",
  "email",
  "company_name",
  "device_make",
  "device_model",
  "colour",
  "imei",
  "serial_number",
  "customer_reported_issue",
  "technician_notes",
] as const satisfies readonly (keyof Tables<"repairs">)[];
const MONEY_FIELDS = [
  "quoted_price",
  "final_price",
  "deposit_amount",
  "amount_paid",
] as const satisfies readonly (keyof Tables<"repairs">)[];

/** Whether a snapshot holds anything typed worth keeping. */
export function hasDraftContent(s: DraftSnapshot | null | undefined): boolean {
  if (!s) return false;
  if (TEXT_FIELDS.some((f) => text(s[f]) !== "")) return true;
  if (MONEY_FIELDS.some((f) => above0(s[f]))) return true;
  if (Array.isArray(s.repair_items) && s.repair_items.length > 0) return true;
  if (entries(s.extras).some(([, e]) => !!e && typeof e === "object" && (e as { value?: unknown }).value === true)) return true;
  if (entries(s.intake_checklist).some(([, v]) => v !== "UNTESTED")) return true;
  if (Array.isArray(s.repair_contacts) && s.repair_contacts.some((c) => text((c as { value?: unknown })?.value) !== "")) return true;
  if (entries(s.custom_metadata).some(([k, v]) => k.trim() !== "" && v !== null && v !== undefined && String(v).trim() !== "")) return true;
  if (
    Array.isArray(s.custom_fields) &&
    s.custom_fields.some((f) => text((f as { key?: unknown })?.key) !== "" && text((f as { value?: unknown })?.value) !== "")
  )
    return true;
  const lock = text(s.lock_type);
  return (lock !== "" && lock !== "none") || text(s.pin) !== "" || text(s.lock_pattern) !== "" || s.lock_secret_masked === true;
}

/** The snapshot as a draft keeps it: the device's unlock secrets left out, with a mark that there was one. */
export function maskDraftSnapshot(s: DraftSnapshot): DraftSnapshot {
  const hadSecret = text(s.pin) !== "" || text(s.lock_pattern) !== "";
  const out: DraftSnapshot = { ...s, pin: null, lock_pattern: null };
  if (hadSecret || s.lock_secret_masked === true) out.lock_secret_masked = true;
  return out;
}

const SIX_HOURS_MS = 21_600_000;

function snapshotOf(d: Pick<DraftRow, "draft_data">): DraftSnapshot {
  return d.draft_data && typeof d.draft_data === "object" && !Array.isArray(d.draft_data) ? (d.draft_data as DraftSnapshot) : {};
}

const lower = (v: unknown) => text(v).toLowerCase();
const digits = (v: unknown) => (typeof v === "string" ? v.replace(/\s+/g, "") : "");

function sameBooking(draft: DraftRow, s: DraftSnapshot, r: Repair): boolean {
  const draftTime = Date.parse(String(draft.updated_at ?? draft.created_at ?? ""));
  const repairTime = Date.parse(String(r.created_at ?? ""));
  if (!Number.isFinite(draftTime) || !Number.isFinite(repairTime) || Math.abs(repairTime - draftTime) > SIX_HOURS_MS) return false;
  if (lower(s.customer_first_name) !== lower(r.customer_first_name) || lower(s.customer_last_name) !== lower(r.customer_last_name))
    return false;
  const [m1, m2] = [digits(s.mobile), digits(r.mobile)];
  if (m1 && m2 && m1 !== m2) return false;
  const [mk1, mk2] = [lower(s.device_make), lower(r.device_make)];
  if (mk1 && mk2 && !mk1.startsWith(mk2) && !mk2.startsWith(mk1)) return false;
  const [md1, md2] = [lower(s.device_model), lower(r.device_model)];
  return !md1 || !md2 || md1.includes(md2) || md2.includes(md1);
}

export interface StaleGuard {
  /** The draft of the form that is open now. */
  openDraftId?: string | null;
}

/**
 * The drafts still worth keeping. A draft goes when it became a repair (its id
 * or its ticket), holds nothing, or matches a repair booked for the same
 * customer and device within six hours of it. That last test never drops the
 * open form's own draft, nor a draft of the same intake batch as the repair (the
 * other devices of a booking that is being saved one by one).
 */
export function filterStaleDrafts(drafts: readonly DraftRow[], repairs: readonly Repair[], guard: StaleGuard = {}): DraftRow[] {
  const ids = new Set(repairs.map((r) => r.id));
  const tickets = new Set(repairs.map((r) => r.ticket_number).filter((t): t is string => typeof t === "string" && t !== ""));
  return drafts.filter((d) => {
    const s = snapshotOf(d);
    if (ids.has(d.id) || !hasDraftContent(s)) return false;
    if (typeof s.ticket_number === "string" && tickets.has(s.ticket_number)) return false;
    if (d.id === guard.openDraftId) return true;
    if (!text(s.customer_first_name) && !text(s.customer_last_name)) return true;
    const batch = text(s.intake_batch_id);
    return !repairs.some((r) => !(batch && text(r.intake_batch_id) === batch) && sameBooking(d, s, r));
  });
}

// ---- Storage ---------------------------------------------------------------

export interface DraftAuthor {
  shopId: string | null;
  userId: string | null;
  userEmail?: string | null;
  userFullName?: string | null;
  staff?: { id: string | null; name: string | null } | null;
}

function authorName(a: DraftAuthor): string {
  return text(a.staff?.name) || text(a.userFullName) || text(a.userEmail) || "Unknown";
}

const byNewest = (a: DraftRow, b: DraftRow) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? ""));
const BACKEND_TIMEOUT_MS = 8_000;

async function deleteDraftsLocally(ids: string[]): Promise<void> {
  if (ids.length) await repositories.repairDrafts.deleteLocal(ids);
}

async function deleteDraftInBackend(shopId: string, id: string): Promise<boolean> {
  try {
    const { error } = await withNetworkTimeout(
      repositories.repairDrafts.remote().delete().eq("id", id).eq("shop_id", shopId),
      BACKEND_TIMEOUT_MS,
    );
    return !error;
  } catch {
    return false;
  }
}

/**
 * The shop's drafts worth showing: the local ones, then, online, the
 * back-end's, each filtered against the local repairs with the stale ones
 * deleted (locally, and in the back-end for the back-end's).
 */
export async function loadDrafts(shopId: string, guard: StaleGuard = {}): Promise<DraftRow[]> {
  // The shop's repairs are read only when there are drafts to hold against them: a large shop's list is costly to read.
  let shopRepairs: Awaited<ReturnType<typeof repositories.repairs.shopRows>> | null = null;
  const repairsFor = async (drafts: readonly DraftRow[]) =>
    drafts.length ? (shopRepairs ??= await repositories.repairs.shopRows(shopId)) : [];
  const local = (await repositories.repairDrafts.shopRows(shopId)).sort(byNewest);
  const keptLocal = filterStaleDrafts(local, await repairsFor(local), guard);
  await deleteDraftsLocally(local.filter((d) => !keptLocal.includes(d)).map((d) => d.id));
  if (!isOnline()) return keptLocal;
  try {
    const { data, error } = await withNetworkTimeout(
      repositories.repairDrafts.remote().select("*").eq("shop_id", shopId).order("created_at", { ascending: false }),
      BACKEND_TIMEOUT_MS,
    );
    if (error) throw new Error(error.message);
    const remote = (data ?? []) as DraftRow[];
    const kept = filterStaleDrafts(remote, await repairsFor(remote), guard);
    for (const d of remote.filter((r) => !kept.includes(r))) {
      console.log("[Drafts] Auto-deleting stale draft", d.id);
      await deleteDraftsLocally([d.id]);
      await deleteDraftInBackend(shopId, d.id);
    }
    // The back-end's copies are stored as synced, except over a local draft still waiting to go up;
    // a synced local copy the back-end no longer holds was deleted on another till.
    const pending = new Map(keptLocal.filter((d) => d._syncStatus === "pending").map((d) => [d.id, d]));
    const remoteIds = new Set(remote.map((d) => d.id));
    await deleteDraftsLocally(keptLocal.filter((d) => !pending.has(d.id) && !remoteIds.has(d.id)).map((d) => d.id));
    const fresh = kept
      .filter((d) => !pending.has(d.id))
      .map(
        (d) =>
          ({ ...d, _syncStatus: "synced", _localOnly: false, _modifiedAt: String(d.updated_at ?? d.created_at ?? nowIso()) }) as DraftRow,
      );
    if (fresh.length)
      await writeTogether(
        ["repairDrafts"],
        async (w) => {
          for (const d of fresh) await w.putLocal("repairDrafts", d);
        },
        { push: false },
      );
    const merged = new Map<string, DraftRow>(fresh.map((d) => [d.id, d]));
    for (const [id, d] of pending) merged.set(id, d);
    return [...merged.values()].sort(byNewest);
  } catch (error) {
    console.warn("[Drafts] Loading the shop's drafts failed:", errorMessage(error));
    return keptLocal;
  }
}

/**
 * Saves a snapshot as draft `id`: locally first (pending with its queued write;
 * local-only when offline), then, online, straight to the back-end. Nothing is
 * saved without a shop, a signed-in user or content. Answers the stored row.
 */
export async function saveDraft(author: DraftAuthor, id: string, snapshot: DraftSnapshot): Promise<DraftRow | null> {
  const { shopId, userId } = author;
  if (!shopId || !userId || !hasDraftContent(snapshot)) return null;
  const at = nowIso();
  const columns = {
    id,
    shop_id: shopId,
    user_id: userId,
    user_name: authorName(author),
    staff_id: author.staff?.id ?? null,
    staff_name: author.staff?.name ?? null,
    draft_data: maskDraftSnapshot(snapshot),
  };
  const online = isOnline();
  const written = await writeTogether(
    ["repairDrafts", "repairs"],
    async (w) => {
      // The intake was booked in meanwhile (its repair took the draft's id): a late save of its
      // draft would bring it back as an unsaved intake.
      if (await w.get("repairs", id)) return null;
      const before = await w.get("repairDrafts", id);
      const row = {
        ...columns,
        created_at: at,
        updated_at: at,
        _syncStatus: "pending",
        _localOnly: before ? before._localOnly === true : !online,
        _modifiedAt: at,
      } as DraftRow;
      await w.write("repairDrafts", row, "insert", { ...columns, updated_at: at });
      return row;
    },
    { push: false },
  );
  if (!written.ok) {
    console.warn("[Drafts] Saving the draft on this device failed:", written.error);
    return null;
  }
  if (!written.value) return null;
  if (!online) return written.value;
  try {
    const { error } = await withNetworkTimeout(
      repositories.repairDrafts
        .remote()
        .upsert({ ...columns, draft_data: columns.draft_data as TablesInsert<"repair_drafts">["draft_data"], updated_at: at }),
      BACKEND_TIMEOUT_MS,
    );
    if (error) throw new Error(error.message);
    const synced = await writeTogether(
      ["repairDrafts"],
      async (w) => {
        const current = await w.get("repairDrafts", id);
        // A later save made meanwhile keeps its own pending state.
        if (!current || current.updated_at !== at) return current ?? null;
        await w.dropQueued("repairDrafts", id);
        const row = { ...current, _syncStatus: "synced", _localOnly: false } as DraftRow;
        await w.putLocal("repairDrafts", row);
        return row;
      },
      { push: false },
    );
    return synced.ok ? synced.value : written.value;
  } catch (error) {
    console.warn("[Drafts] Draft upload failed; kept on this device:", errorMessage(error));
    return written.value;
  }
}

/** Deletes a draft here (with its queued delete) and, online, in the back-end. */
export async function deleteDraft(shopId: string, id: string): Promise<boolean> {
  const written = await writeTogether(
    ["repairDrafts"],
    async (w) => {
      await w.dropQueued("repairDrafts", id);
      await w.remove("repairDrafts", id, { id, shop_id: shopId });
    },
    { push: false },
  );
  if (!written.ok) return false;
  if (isOnline() && (await deleteDraftInBackend(shopId, id))) {
    await writeTogether(["repairDrafts"], (w) => w.dropQueued("repairDrafts", id), { push: false, notify: false });
  }
  return true;
}

/** A saved intake finalises its draft: the repair carries the draft's id and the draft goes. */
export const finalizeDraft = deleteDraft;

/** Deletes the drafts that turned stale against the current repairs; answers the kept ones. */
export async function cleanStaleDrafts(
  shopId: string,
  drafts: readonly DraftRow[],
  repairs: readonly Repair[],
  guard: StaleGuard = {},
): Promise<DraftRow[]> {
  const kept = filterStaleDrafts(drafts, repairs, guard);
  for (const d of drafts.filter((x) => !kept.includes(x))) {
    console.log("[Drafts] Auto-deleting stale draft", d.id);
    await deleteDraft(shopId, d.id).catch(() => false);
  }
  return kept;
}

/** The snapshot to restore into the form, and the extra contacts to restore beside it. */
export function restoreDraft(draft: DraftRow): { fields: DraftSnapshot; contacts: unknown[] } {
  const s = { ...snapshotOf(draft) };
  const contacts = Array.isArray(s.repair_contacts) ? s.repair_contacts : [];
  delete s.repair_contacts;
  delete s.repair_contact;
  return { fields: s, contacts };
}

/**
 * The autosave timer of an open intake form: each call restarts the wait, and
 * the snapshot is saved 1,500 ms after the last one.
 */
export function draftAutoSaver(save: (id: string, snapshot: DraftSnapshot) => Promise<unknown>, delayMs = 1500) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    autoSave(id: string, snapshot: DraftSnapshot): void {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void save(id, snapshot);
      }, delayMs);
    },
    cancel(): void {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}

export const newDraftId = generateUuid;

export interface DeleteRights extends RepairDeleteRights {
  userId: string | null;
  staffId: string | null;
}

/** Who may delete a draft: administrators, the roles the shop allows, its typist and the staff member named on it. */
export function canDeleteDraft(draft: DraftRow, who: DeleteRights): boolean {
  if (mayDeleteRepairs(who)) return true;
  if (who.userId && draft.user_id === who.userId) return true;
  return !!who.staffId && draft.staff_id === who.staffId;
}
