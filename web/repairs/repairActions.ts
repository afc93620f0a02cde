// What the repair's detail view writes: status changes with their stamped note
// and who-and-when fields, marking ready and collected, and notes. Each is
// stored here first (pending, with its queued update) and, online, sent to
// the back-end straight away; a repair the back-end took is stored as synced.
import { createRepairLocal, updateRepairLocal } from "../data/repairWrites";
import { DEVICE_CHECKLIST_ITEMS } from "../settings/repairStatuses";
import { isOnline, type Tables } from "../data/storage";
import { isNoAnswerText } from "../data/backendErrors";
import type { ShopSettings } from "../settings/settingsKeys";
import { fail, failWith, ok, type Coded, type Result } from "../shared/result";
import { appendStampedNote } from "./noteJournal";
import { collectedFields, readyFields, shortTicket, statusChangeFields, warrantyDaysOf, type Repair, type StaffRef } from "./repairRecord";

async function write(shopId: string, repair: Repair, fields: Record<string, unknown>, awaitCloud: boolean): Promise<Result<Repair>> {
  try {
    const result = await updateRepairLocal(shopId, repair.id, fields, { awaitCloud });
    const next = { ...repair, ...fields } as Repair;
    // Offline, or with no answer from the back-end, the change waits on this device; online a refusal is the page's to show.
    if (!result.cloudSynced && result.error && isOnline() && awaitCloud && !isNoAnswerText(result.error)) return fail(result.error);
    return ok(next);
  } catch (error) {
    return fail(error instanceof Error && error.message ? error.message : "Could not save the change on this device.");
  }
}

/** A status change from the detail view; the back-end write runs in the background. Null result when the status stays. */
export async function changeRepairStatus(
  shopId: string,
  repair: Repair,
  newStatus: string,
  staff: StaffRef,
  settings?: ShopSettings | null,
  extra?: Record<string, unknown>,
): Promise<Result<Repair | null>> {
  const fields = statusChangeFields(repair, newStatus, staff, { settings, extra });
  if (!fields) return ok(null);
  return write(shopId, repair, fields, false);
}

export function markRepairReady(shopId: string, repair: Repair, staff: StaffRef): Promise<Result<Repair>> {
  return write(shopId, repair, readyFields(staff, new Date()), true);
}

export function markRepairCollected(
  shopId: string,
  repair: Repair,
  staff: StaffRef,
  settings?: ShopSettings | null,
  warrantyDays?: number,
): Promise<Result<Repair>> {
  const days = warrantyDays ?? warrantyDaysOf(repair, settings);
  return write(shopId, repair, collectedFields(repair, staff, new Date(), days), true);
}

export type NoteField = "technician_notes" | "customer_reported_issue";

/** Appends a stamped entry to one of the repair's journals; an empty text changes nothing. */
export async function addNote(
  shopId: string,
  repair: Repair,
  field: NoteField,
  text: string,
  staffName: string | null,
): Promise<Result<Repair | null>> {
  if (!text.trim()) return ok(null);
  const journal = appendStampedNote(repair[field], text, staffName ?? "");
  return write(shopId, repair, { [field]: journal, updated_at: new Date().toISOString() }, false);
}

/** Closing a balance on a status change: the job at £0, the quote it replaced kept, maybe a charge at the till instead. */
export function closedBalanceFields(repair: Repair, chargeViaTill: boolean): Record<string, unknown> {
  const metadata =
    repair.custom_metadata && typeof repair.custom_metadata === "object" ? (repair.custom_metadata as Record<string, unknown>) : {};
  return {
    final_price: 0,
    custom_metadata: {
      ...metadata,
      balance_closed: true,
      original_quoted_price: repair.quoted_price ?? null,
      ...(chargeViaTill ? { charge_via_pos: true } : {}),
    },
  };
}

/**
 * A warranty repair of `parent`: the customer and the device, at no charge,
 * linked to the parent. The device's PIN, password and pattern are not copied:
 * they stay in the parent's own fields, and the new booking asks for them.
 */
function warrantyRepairFields(parent: Repair, staff: StaffRef, settings?: ShopSettings | null): Record<string, unknown> {
  const ticket = String(parent.ticket_number ?? "");
  const issue =
    typeof parent.customer_reported_issue === "string" && parent.customer_reported_issue.trim()
      ? parent.customer_reported_issue.trim()
      : "—";
  const copied = [
    "customer_id",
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
    "lock_type",
  ] as const satisfies readonly (keyof Tables<"repairs">)[];
  return {
    ...Object.fromEntries(copied.map((k) => [k, parent[k] ?? null])),
    pin: null,
    lock_pattern: null,
    status: "warranty_return",
    staff_member: staff.name,
    staff_id: staff.id,
    quoted_price: 0,
    final_price: 0,
    deposit_amount: 0,
    amount_paid: 0,
    warranty_period_days: warrantyDaysOf(parent, settings),
    customer_reported_issue: `Warranty claim for ticket ${ticket}. Original issue: ${issue}`,
    technician_notes: `Linked warranty repair for ${ticket}`,
    master_untested: true,
    device_in_possession: true,
    intake_checklist: Object.fromEntries(DEVICE_CHECKLIST_ITEMS.map((i) => [i.key, "UNTESTED"])),
    custom_metadata: {},
    extras: {},
    parts_used: [],
    repair_items: [],
    parent_repair_id: parent.id,
    is_warranty: true,
  };
}

/** Creates the warranty repair and waits for the back-end; offline it is kept here and says so. */
export async function createWarrantyRepair(
  shopId: string,
  parent: Repair,
  staff: StaffRef,
  settings?: ShopSettings | null,
): Promise<Result<{ repair: Repair; message: string }, Coded<"no_staff" | "not_created">>> {
  const who = staff.name
    ? staff
    : {
        id: typeof parent.staff_id === "string" ? parent.staff_id : null,
        name: typeof parent.staff_member === "string" && parent.staff_member ? parent.staff_member : null,
      };
  if (!who.name) return failWith("no_staff", "Select a staff member before creating a warranty repair.");
  try {
    const result = await createRepairLocal(shopId, warrantyRepairFields(parent, who, settings));
    if (!result.repair) return failWith("not_created", result.error || "Failed to create warranty repair.");
    const repair = result.repair as Repair;
    const offline = result.cloudSynced ? "" : " (offline — will sync)";
    return ok({
      repair,
      message: `Warranty repair ${shortTicket(repair.ticket_number)} linked to ${shortTicket(parent.ticket_number)}${offline}.`,
    });
  } catch (error) {
    return failWith("not_created", error instanceof Error && error.message ? error.message : "Failed to create warranty repair.");
  }
}
