// The repair record every repair page, the till and the tickets share: its
// item and contact shapes, the ticket number, the device lock, and the fields a
// status change writes beside the status itself.
import type { StoreRow } from "../data/storage";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import type { ShopSettings } from "../settings/settingsKeys";
import { isTicketNumber, normalizeTicketNumber, stripTicketPrefix } from "../settings/formatting";
import { appendStampedNote, parseNoteEntries } from "./noteJournal";

export type Repair = StoreRow<"repairs">;

export type RepairItemKind = "repair" | "accessory";

/** One line of repair work, a part or an accessory on a repair. */
export interface RepairItem {
  /** Stock item id, or "pos:" and a till tile id for an item from the till catalogue. */
  inventory_id: string | null;
  name: string;
  category: string | null;
  qty: number;
  /** Per unit as charged, in pounds. */
  price: number;
  /** Catalogue price when above 0, else null. */
  list_price: number | null;
  added_at: string;
  added_by_staff_id: string | null;
  added_by_staff_name: string | null;
  /** Older items carry no kind. */
  item_kind?: RepairItemKind;
}

export interface RepairExtra {
  value: boolean;
  staff_id?: string | null;
  staff_name?: string | null;
  description?: string | null;
}

export type ContactType = "phone" | "email";

export interface RepairContact {
  label: string;
  value: string;
  type: ContactType;
}

function contactKey(c: Pick<RepairContact, "type" | "value">): string {
  const value = String(c.value ?? "");
  return `${c.type}:${c.type === "email" ? value.trim().toLowerCase() : value.replace(/\s+/g, "")}`;
}

/** Two contacts are the same when their type and normalised value match. */
export function sameContact(a: Pick<RepairContact, "type" | "value">, b: Pick<RepairContact, "type" | "value">): boolean {
  return contactKey(a) === contactKey(b);
}

// ---- Ticket numbers -------------------------------------------------------

export { normalizeTicketNumber, stripTicketPrefix as shortTicket };

/** The repairs whose stored ticket number is malformed, with the number each should carry. */
export function ticketNumberFixes(repairs: readonly Repair[]): { id: string; ticket_number: string }[] {
  const out: { id: string; ticket_number: string }[] = [];
  for (const r of repairs) {
    const ticket = r.ticket_number;
    if (typeof ticket !== "string" || ticket === "" || isTicketNumber(ticket)) continue;
    out.push({ id: r.id, ticket_number: normalizeTicketNumber(ticket, r.id, r.created_at) });
  }
  return out;
}

// ---- Device lock ----------------------------------------------------------

export type LockType = "pin" | "password" | "pattern";

export const LOCK_TYPE_LABELS: Record<LockType | "none", string> = {
  none: "None",
  pin: "PIN",
  password: "Password",
  pattern: "Pattern (9-dot)",
};

interface LockFields {
  lock_type?: unknown;
  pin?: unknown;
  lock_pattern?: unknown;
}

const filled = (v: unknown): v is string => typeof v === "string" && v !== "";

/** The lock a stored repair shows, also for rows written before the lock had a type. */
export function shownLockType(r: LockFields): LockType | "none" {
  if (r.lock_type === "pin" || r.lock_type === "password" || r.lock_type === "pattern") return r.lock_type;
  if (filled(r.lock_pattern)) return "pattern";
  if (filled(r.pin)) return "pin";
  return "none";
}

/** The stored lock columns for a chosen type: a PIN only with pin or password, a pattern only with pattern. */
export function lockColumns(
  type: LockType | "none",
  pin: unknown,
  pattern: unknown,
): { lock_type: LockType | null; pin: string | null; lock_pattern: string | null } {
  return {
    lock_type: type === "none" ? null : type,
    pin: (type === "pin" || type === "password") && filled(pin) ? pin : null,
    lock_pattern: type === "pattern" && filled(pattern) ? pattern : null,
  };
}

/** "Dot 5" for one dot; otherwise each stroke as its two dots joined by an arrow. */
export function describePattern(pattern: string | null | undefined): string {
  const dots = (pattern ?? "").split("-").filter((d) => d !== "");
  if (dots.length === 0) return "";
  if (dots.length === 1) return `Dot ${dots[0]}`;
  const strokes: string[] = [];
  for (let i = 1; i < dots.length; i++) strokes.push(`${dots[i - 1]}→${dots[i]}`);
  return strokes.join(" ");
}

// ---- Texts ----------------------------------------------------------------

const NOT_IN_POSSESSION = "Device not currently in our possession (awaiting parts).";

/** The issue as tickets and e-mails print it. */
/**
 * The issue as a ticket or e-mail shows it: the journal's entries without their time and author
 * stamps, one a line, and the word that the shop does not hold the device when it does not.
 */
export function issueTextForTicket(r: { customer_reported_issue?: unknown; device_in_possession?: unknown }): string {
  const raw = typeof r.customer_reported_issue === "string" ? r.customer_reported_issue.trim() : "";
  const issue = raw
    ? parseNoteEntries(raw)
        .map((e) => e.text)
        .filter(Boolean)
        .join("\n")
    : "";
  if (r.device_in_possession !== false) return issue;
  return issue ? `${issue}\n\n${NOT_IN_POSSESSION}` : NOT_IN_POSSESSION;
}

// ---- Status changes -------------------------------------------------------

const DAY_MS = 86_400_000;
const DEFAULT_WARRANTY_DAYS = 90;

export interface StaffRef {
  id: string | null;
  name: string | null;
}

/** The warranty days of a repair: its own, else the shop's default, else 90. */
export function warrantyDaysOf(repair: { warranty_period_days?: unknown }, settings?: ShopSettings | null): number {
  const own = repair.warranty_period_days;
  if (typeof own === "number" && Number.isFinite(own) && own >= 0) return own;
  const shop = (settings as Record<string, unknown> | null | undefined)?.default_repair_warranty_days;
  if (typeof shop === "number" && Number.isFinite(shop) && shop >= 0) return shop;
  return DEFAULT_WARRANTY_DAYS;
}

/** The fields that mark a repair collected now, with the ready-by fields when nobody marked it ready. */
export function collectedFields(repair: Repair, staff: StaffRef, now: Date, warrantyDays: number): Record<string, unknown> {
  const at = now.toISOString();
  const fields: Record<string, unknown> = {
    status: "collected",
    collected_at: at,
    warranty_expiry: new Date(now.getTime() + warrantyDays * DAY_MS).toISOString(),
    collected_by_staff_id: staff.id,
    collected_by_staff_name: staff.name,
    updated_at: at,
  };
  if (!filled(repair.ready_by_staff_name)) {
    fields.ready_by_staff_id = staff.id;
    fields.ready_by_staff_name = staff.name;
    fields.ready_at = at;
  } else if (!filled(repair.ready_at) && repair.status === "ready" && filled(repair.updated_at)) {
    // Marked ready before its time was kept: until now the change time said when.
    fields.ready_at = repair.updated_at;
  }
  return fields;
}

export function readyFields(staff: StaffRef, now: Date): Record<string, unknown> {
  const at = now.toISOString();
  return { status: "ready", updated_at: at, ready_at: at, ready_by_staff_id: staff.id, ready_by_staff_name: staff.name };
}

/**
 * What a status change writes: the status, the change time, a stamped note of
 * the change and the who-and-when fields of ready, called and collected, with
 * `extra` (a closed balance, say) laid over them. Null when the status stays.
 */
export function statusChangeFields(
  repair: Repair,
  newStatus: string,
  staff: StaffRef,
  options: { now?: Date; settings?: ShopSettings | null; extra?: Record<string, unknown> } = {},
): Record<string, unknown> | null {
  if (newStatus === repair.status) return null;
  const now = options.now ?? new Date();
  const settings = options.settings;
  const note = `Status changed from ${getRepairStatusLabel(repair.status, settings)} to ${getRepairStatusLabel(newStatus, settings)}`;
  const fields: Record<string, unknown> = {
    status: newStatus,
    updated_at: now.toISOString(),
    technician_notes: appendStampedNote(repair.technician_notes, note, staff.name ?? "", now),
  };
  if (newStatus === "ready") Object.assign(fields, readyFields(staff, now));
  if (newStatus === "called") Object.assign(fields, { called_by_staff_id: staff.id, called_by_staff_name: staff.name });
  if (newStatus === "collected") Object.assign(fields, collectedFields(repair, staff, now, warrantyDaysOf(repair, settings)));
  return { ...fields, ...(options.extra ?? {}) };
}

/** Statuses whose change asks first about an outstanding balance. */
export function asksAboutBalance(status: string): boolean {
  return status === "ready" || status === "collected" || status === "unrepairable";
}

export interface RepairDeleteRights {
  isAdmin: boolean;
  role: string | null;
  /** The shop's setting `repair_delete_roles`. */
  deleteRoles: readonly string[];
}

/** Administrators and the roles the shop names may delete repairs. */
export function mayDeleteRepairs(who: RepairDeleteRights): boolean {
  return who.isAdmin || (!!who.role && who.deleteRoles.includes(who.role));
}
