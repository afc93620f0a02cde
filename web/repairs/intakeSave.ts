// Saving the intake form: the checks, the one spelling of names and devices,
// the job amount, the customer the repair belongs to, the batch of a
// multi-device booking, the row itself and, for an edit, the history line.
import { createRepairLocal, updateRepairLocal } from "../data/repairWrites";
import { generateUuid, notifyLocalDataChanged, nowIso, repositories, writeTogether, type StoreRow } from "../data/storage";
import type { ShopSettings } from "../settings/settingsKeys";
import { NOTHING, roundMoney } from "../shared/money";
import { fail, ok, type Result } from "../shared/result";
import { customerTotalSpend } from "../sale/customerTotalSpend";
import {
  canonicalColour,
  canonicalMake,
  canonicalModel,
  capitalizePersonName,
  DEVICE_MAKES,
  modelListOf,
  normalizeText,
} from "./deviceNames";
import { displayMake, displayModel, rememberMakeDisplay, rememberModelDisplay } from "./deviceUpkeep";
import { appendStampedNote, stampIfPlain } from "./noteJournal";
import { finalizeDraft } from "./repairDrafts";
import { sumRepairItems } from "./repairMoney";
import { getRepairStatusLabel } from "../settings/repairStatuses";
import { lockColumns, shownLockType, warrantyDaysOf, type Repair, type RepairContact } from "./repairRecord";
import { mergeContacts } from "./intakeCustomers";

export type IntakeForm = Record<string, unknown>;
type Customer = StoreRow<"customers">;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const notGiven = (v: unknown) => (text(v).toLowerCase() === "not given" ? "" : text(v));

/** The makes the form offers: the built-in ones, the shop's own, and any added on this form. */
export function offeredMakes(repairs: readonly Repair[], added: readonly string[] = []): string[] {
  return uniqueNormalised([...DEVICE_MAKES.map((m) => m.name), ...repairs.map((r) => canonicalMake(r.device_make)), ...added]);
}

/** The models the form offers for a make: its built-in list, the shop's models of that make, and any added. */
export function offeredModels(make: string, repairs: readonly Repair[], added: readonly string[] = []): string[] {
  const wanted = normalizeText(canonicalMake(make));
  const shop = repairs
    .filter((r) => !wanted || normalizeText(canonicalMake(r.device_make)) === wanted)
    .map((r) => canonicalModel(r.device_make, r.device_model));
  return uniqueNormalised([...modelListOf(make).map((m) => m.name), ...shop, ...added]);
}

function uniqueNormalised(values: readonly string[]): string[] {
  const seen = new Set<string>();
  return values.filter((v) => {
    const n = normalizeText(v);
    if (!n || seen.has(n)) return false;
    seen.add(n);
    return true;
  });
}

export interface IntakeChecks {
  staffName: string | null;
  staffId: string | null;
  makes: readonly string[];
  models: readonly string[];
}

/** The first reason the form cannot be saved, in the order the user meets them; null when it can. */
export function intakeProblem(form: IntakeForm, checks: IntakeChecks): string | null {
  if (!notGiven(form.customer_first_name) && !notGiven(form.customer_last_name)) return "Please enter a first name or surname.";
  if (!text(form.staff_member) && !checks.staffName && !text(form.staff_id) && !checks.staffId)
    return "Please select a staff member via PIN.";
  const has = (list: readonly string[], v: string) => !v || list.some((x) => normalizeText(x) === normalizeText(v));
  const make = canonicalMake(form.device_make);
  if (!has(checks.makes, make)) return "Select the make from the list, or use + New make and enter the full name.";
  const model = text(form.device_model);
  if (!has(checks.models, canonicalModel(make, model)) && !has(checks.models, model))
    return "Select the model from the list, or use + New model and enter the full name.";
  return null;
}

/** The job amount: the repair work's total when there is any, else the typed quote. */
export function intakeJobAmount(items: unknown, quote: unknown): number {
  const work = sumRepairItems(items, "repair");
  if (work > NOTHING) return roundMoney(work);
  return typeof quote === "number" && quote > 0 ? quote : 0;
}

/** The device in its canonical form and the shop's spelling, remembering a spelling typed differently. */
function canonicalIntakeDevice(shopId: string, form: IntakeForm): { device_make: string; device_model: string; colour: string | null } {
  const typedMake = text(form.device_make);
  const make = canonicalMake(typedMake);
  if (typedMake && typedMake !== make && normalizeText(typedMake) === normalizeText(make)) rememberMakeDisplay(shopId, make, typedMake);
  const typedModel = text(form.device_model);
  const model = canonicalModel(make, typedModel);
  if (typedModel && typedModel !== model && normalizeText(typedModel) === normalizeText(model))
    rememberModelDisplay(shopId, make, model, typedModel);
  return {
    device_make: make ? displayMake(make, shopId) : "",
    device_model: model ? displayModel(make, model, shopId) : "",
    colour: canonicalColour(form.colour) || null,
  };
}

const HISTORY_FIELDS: readonly [string, string][] = [
  ["customer_first_name", "First name"],
  ["customer_last_name", "Last name"],
  ["mobile", "Mobile"],
  ["email", "Email"],
  ["company_name", "Company"],
  ["device_make", "Make"],
  ["device_model", "Model"],
  ["colour", "Colour"],
  ["imei", "IMEI"],
  ["serial_number", "Serial"],
  ["pin", "PIN / passcode"],
  ["lock_type", "Lock type"],
  ["lock_pattern", "Lock pattern"],
  ["quoted_price", "Quoted price"],
  ["final_price", "Final price"],
  ["customer_reported_issue", "Customer issue"],
  ["device_in_possession", "Device in possession"],
  ["status", "Status"],
  ["warranty_period_days", "Warranty days"],
];

/** The device's unlock secrets: the history says that they changed, never what they are. */
const SECRET_FIELDS = new Set(["pin", "lock_pattern"]);

function shown(field: string, v: unknown, settings?: ShopSettings | null): string {
  if (field === "device_in_possession") return v === true ? "Yes" : v === false ? "No" : "—";
  if (field === "status" && typeof v === "string" && v) return getRepairStatusLabel(v, settings);
  if (v === null || v === undefined) return "—";
  const t = String(v).trim();
  return t === "" ? "—" : t;
}

/** The lines of an edit's history entry: each tracked field that the edit changes, old > new. */
export function editHistoryLines(stored: Repair, row: Record<string, unknown>, settings?: ShopSettings | null): string[] {
  const lines: string[] = [];
  for (const [field, label] of HISTORY_FIELDS) {
    if (!(field in row)) continue;
    const before = shown(field, stored[field], settings);
    const after = shown(field, row[field], settings);
    if (before === after) continue;
    lines.push(SECRET_FIELDS.has(field) ? `${label}: changed` : `${label}: ${before} > ${after}`);
  }
  return lines;
}

const FORM_ONLY = [
  "id",
  "created_at",
  "updated_at",
  "balance_due",
  "ticket_number",
  "repair_contacts",
  "repair_contact",
  "_syncStatus",
  "_localOnly",
  "_modifiedAt",
  "amount_paid",
  "deposit_amount",
  "lock_secret_masked",
  "custom_fields",
];

/** The form's custom field rows as the repair stores them; rows without a key are dropped. */
function customMetadataOf(rows: unknown, fallback: unknown): Record<string, unknown> {
  if (!Array.isArray(rows))
    return fallback && typeof fallback === "object" && !Array.isArray(fallback) ? (fallback as Record<string, unknown>) : {};
  const out: Record<string, unknown> = {};
  for (const r of rows as { key?: unknown; value?: unknown }[]) {
    const key = typeof r?.key === "string" ? r.key.trim() : "";
    if (key) out[key] = typeof r.value === "string" ? r.value : (r.value ?? "");
  }
  return out;
}

export interface RowInputs {
  shopId: string;
  customerId: string | null;
  staffName: string;
  settings?: ShopSettings | null;
  batch: { id: string | null; index: number | null };
  now?: string;
}

/** The repair row a save writes. */
export function intakeRow(form: IntakeForm, inputs: RowInputs): Record<string, unknown> {
  const row: Record<string, unknown> = { ...form };
  for (const k of FORM_ONLY) delete row[k];
  const lock = shownLockType({ lock_type: form.lock_type === "none" ? null : form.lock_type, pin: null, lock_pattern: null });
  const amount = intakeJobAmount(form.repair_items, form.quoted_price);
  const stamp = (v: unknown) => {
    const t = typeof v === "string" ? v.trim() : "";
    return t ? stampIfPlain(t, inputs.staffName) : null;
  };
  Object.assign(row, {
    shop_id: inputs.shopId,
    customer_id: inputs.customerId,
    custom_metadata: customMetadataOf(form.custom_fields, form.custom_metadata),
    extras: form.extras && typeof form.extras === "object" ? form.extras : {},
    repair_items: Array.isArray(form.repair_items) ? form.repair_items : [],
    quoted_price: amount,
    final_price: amount,
    ...lockColumns(lock, text(form.pin), text(form.lock_pattern)),
    customer_first_name: capitalizePersonName(notGiven(form.customer_first_name)),
    customer_last_name: capitalizePersonName(notGiven(form.customer_last_name)),
    email: text(form.email).toLowerCase() || null,
    mobile: text(form.mobile) || null,
    company_name: text(form.company_name) || null,
    ...canonicalIntakeDevice(inputs.shopId, form),
    customer_reported_issue: stamp(form.customer_reported_issue),
    technician_notes: stamp(form.technician_notes),
    warranty_period_days: warrantyDaysOf({ warranty_period_days: form.warranty_period_days }, inputs.settings),
    intake_batch_id: inputs.batch.id,
    intake_batch_index: inputs.batch.index,
    updated_at: inputs.now ?? nowIso(),
  });
  return row;
}

/** The shop's customer this booking is for, by the same names and the same mobile or e-mail. */
function matchingCustomer(customers: readonly Customer[], row: Record<string, unknown>): Customer | null {
  const first = text(row.customer_first_name).toLowerCase();
  const last = text(row.customer_last_name).toLowerCase();
  if (!first || !last) return null;
  const mobile = text(row.mobile);
  const email = text(row.email).toLowerCase();
  return (
    customers.find(
      (c) =>
        text(c.first_name).toLowerCase() === first &&
        text(c.last_name).toLowerCase() === last &&
        ((mobile && text(c.mobile) === mobile) || (email && text(c.email).toLowerCase() === email)),
    ) ?? null
  );
}

export interface SaveIntakeInput {
  shopId: string;
  form: IntakeForm;
  /** The repair being edited; null for a new intake. */
  editing: Repair | null;
  /** The draft of a new intake: the repair takes its id. */
  draftId: string | null;
  staff: { id: string | null; name: string | null };
  settings?: ShopSettings | null;
  repairs: readonly Repair[];
  addedMakes?: readonly string[];
  addedModels?: readonly string[];
  /** The open batch of a multi-device booking, and whether this save adds another device. */
  batchId?: string | null;
  addAnotherDevice?: boolean;
}

export interface SavedIntake {
  repair: Repair;
  batchId: string | null;
  customerId: string | null;
}

async function settleCustomer(
  shopId: string,
  row: Record<string, unknown>,
  formCustomerId: string | null,
  extraContacts: readonly RepairContact[],
): Promise<string | null> {
  // Extra contacts belong to the customer, never to the repair; the primary mobile and e-mail are not repeated.
  const contacts = mergeContacts([], extraContacts, row.mobile, row.email);
  const fields = {
    first_name: row.customer_first_name,
    last_name: row.customer_last_name,
    name: `${text(row.customer_first_name)} ${text(row.customer_last_name)}`.trim() || "Customer",
    mobile: row.mobile,
    email: row.email,
    company_name: row.company_name,
  };
  const known = formCustomerId
    ? await repositories.customers.get(formCustomerId)
    : matchingCustomer(await repositories.customers.shopRows(shopId), row);
  if (known) {
    const had = Array.isArray(known.contacts) ? (known.contacts as RepairContact[]) : [];
    const withContacts = contacts.length ? { contacts: mergeContacts(had, contacts, null, null) } : {};
    const updated = await repositories.customers.update(known.id, { ...fields, ...withContacts, updated_at: nowIso() });
    return updated.ok ? known.id : null;
  }
  if (formCustomerId) return formCustomerId;
  if (![row.customer_first_name, row.customer_last_name, row.mobile, row.email].some((v) => text(v))) return null;
  const at = nowIso();
  const created = await repositories.customers.insert({
    id: generateUuid(),
    shop_id: shopId,
    ...fields,
    ...(contacts.length ? { contacts } : {}),
    repair_count: 0,
    total_spend: 0,
    created_at: at,
    updated_at: at,
  });
  return created.ok ? created.value.id : null;
}

/**
 * The customer's counts after a booking, written with their queued update so
 * that they reach the back-end like every other change of the customer.
 */
async function recountCustomer(shopId: string, customerId: string): Promise<void> {
  await writeTogether(["customers", "repairs", "transactions"], async (w) => {
    const customer = await w.get("customers", customerId);
    if (!customer) return;
    const repairs = (await w.where("repairs", "customer_id", customerId)).filter((r) => r.shop_id === shopId);
    const spend = await customerTotalSpend(shopId, customerId, (store, index, value) => w.where(store, index, value));
    await w.update("customers", customerId, { repair_count: repairs.length, total_spend: spend, last_visit: nowIso() });
  });
}

/** Saves the form: checks it, settles the customer and writes the repair here first. */
export async function saveIntake(input: SaveIntakeInput): Promise<Result<SavedIntake>> {
  const { shopId, form, editing, staff } = input;
  const makes = offeredMakes(input.repairs, input.addedMakes);
  const models = offeredModels(canonicalMake(form.device_make), input.repairs, input.addedModels);
  const problem = intakeProblem(form, { staffName: staff.name, staffId: staff.id, makes, models });
  if (problem) return fail(problem);
  const staffName = text(form.staff_member) || staff.name || "Staff";
  try {
    // Texts typed but not yet added join their journals first.
    const withPending: IntakeForm = {
      ...form,
      staff_member: text(form.staff_member) || staff.name,
      staff_id: text(form.staff_id) || staff.id,
      customer_reported_issue: appendStampedNote(form.customer_reported_issue, text(form.pending_issue), staffName),
      technician_notes: appendStampedNote(form.technician_notes, text(form.pending_note), staffName),
    };
    delete withPending.pending_issue;
    delete withPending.pending_note;

    let batchId = input.batchId ?? null;
    let batchIndex: number | null = null;
    if (editing && typeof editing.intake_batch_id === "string" && editing.intake_batch_id) {
      batchId = editing.intake_batch_id;
      batchIndex = typeof editing.intake_batch_index === "number" ? editing.intake_batch_index : null;
    } else if (input.addAnotherDevice || batchId) {
      batchId = batchId ?? generateUuid();
      batchIndex = editing ? 0 : input.repairs.filter((r) => r.intake_batch_id === batchId).length;
    }

    const draftRow = intakeRow(withPending, {
      shopId,
      customerId: text(form.customer_id) || null,
      staffName,
      settings: input.settings,
      batch: { id: batchId, index: batchIndex },
    });
    const extraContacts = Array.isArray(form.repair_contacts) ? (form.repair_contacts as RepairContact[]) : [];
    const customerId = await settleCustomer(shopId, draftRow, text(form.customer_id) || null, extraContacts);
    const row: Record<string, unknown> = { ...draftRow, customer_id: customerId };

    let saved: Repair;
    if (editing) {
      const history = editHistoryLines(editing, { ...row, customer_reported_issue: withPending.customer_reported_issue }, input.settings);
      if (history.length) row.technician_notes = appendStampedNote(row.technician_notes, history.join("\n"), staffName);
      const result = await updateRepairLocal(shopId, editing.id, row, { awaitCloud: false });
      saved = { ...editing, ...row } as Repair;
      if (result.error && !result.cloudSynced && result.error !== "Offline — saved on this device and will sync later")
        console.warn("[Repairs] Saving the repair failed:", result.error);
    } else {
      const result = await createRepairLocal(shopId, row, input.draftId ?? undefined, { awaitCloud: false });
      if (!result.repair) return fail(result.error || "Could not save the repair.");
      saved = result.repair as Repair;
      if (input.draftId) await finalizeDraft(shopId, input.draftId);
    }
    notifyLocalDataChanged("repairs", shopId);
    if (customerId) await recountCustomer(shopId, customerId);
    return ok({ repair: saved, batchId, customerId });
  } catch (error) {
    return fail(error instanceof Error && error.message ? error.message : "Could not save the repair.");
  }
}
