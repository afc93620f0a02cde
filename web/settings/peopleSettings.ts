// Settings → People: the shop's staff members with their bcrypt-hashed till PINs, and the staff
// diary's holiday settings, both written straight to the back-end.
import { shownBackendError } from "../data/backendErrors";
import bcrypt from "bcryptjs";
import { repositories, type Tables } from "../data/storage";
import { STAFF_ROLES } from "../auth/roles";
import { saveSettingsColumns } from "./securitySettings";
import type { SettingsForm } from "./settingsForm";
import { fail, ok, type Result } from "../shared/result";

const STAFF_COLUMNS = "id, created_at, shop_id, first_name, last_name, name, email, role, is_active, pin_code_hash";
const PIN_COST = 10;

/** A staff member: the staff row with the columns the settings list reads. */
export type StaffMember = Pick<
  Tables<"staff">,
  "id" | "shop_id" | "first_name" | "last_name" | "name" | "email" | "role" | "is_active" | "pin_code_hash"
>;

/** The shop's staff: the back-end's list (kept locally as synced), or the local active members when it cannot answer. */
export async function loadStaff(shopId: string): Promise<StaffMember[]> {
  try {
    const { data, error } = await repositories.staff.remote().select(STAFF_COLUMNS).eq("shop_id", shopId).order("name");
    if (error) throw new Error(error.message);
    const rows = (data ?? []) as StaffMember[];
    await repositories.staff.storeSynced(rows);
    return rows;
  } catch {
    return loadLocalStaff(shopId);
  }
}

/** The shop's active members as this device keeps them, shown before the back-end answers. */
export async function loadLocalStaff(shopId: string): Promise<StaffMember[]> {
  const local = (await repositories.staff.shopRows(shopId)) as StaffMember[];
  return local.filter((m) => m.is_active !== false).sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
}

export interface StaffDraft {
  id?: string;
  first_name: string;
  last_name: string;
  email: string;
  role: string;
  is_active: boolean;
  /** A PIN typed now; empty keeps the stored one. */
  pin: string;
}

/** What the PIN field keeps of a typed entry: digits only, at most four. */
export function cleanStaffPin(text: string): string {
  return text.replace(/\D/g, "").slice(0, 4);
}

export async function saveStaffMember(shopId: string, draft: StaffDraft): Promise<Result<{ message: string; id?: string }>> {
  const first = draft.first_name.trim();
  if (!first) return fail("First name is required.");
  const last = draft.last_name.trim();
  const row: {
    first_name: string;
    last_name: string | null;
    name: string;
    email: string | null;
    role: string;
    is_active: boolean;
    pin_code_hash?: string;
  } = {
    first_name: first,
    last_name: last || null,
    name: [first, last].filter(Boolean).join(" "),
    email: draft.email.trim() || null,
    role: (STAFF_ROLES as readonly string[]).includes(draft.role) ? draft.role : "sales",
    is_active: draft.is_active,
  };
  if (draft.pin) row.pin_code_hash = await bcrypt.hash(draft.pin, PIN_COST);
  const remote = repositories.staff.remote();
  if (draft.id) {
    const { data, error } = await remote.update(row).eq("shop_id", shopId).eq("id", draft.id).select(STAFF_COLUMNS);
    if (error) return fail(shownBackendError(error));
    await repositories.staff.storeSynced((data ?? []) as Record<string, unknown>[]);
    return ok({ message: "Staff member updated.", id: draft.id });
  }
  const { data, error } = await remote
    .insert({ ...row, shop_id: shopId })
    .select(STAFF_COLUMNS)
    .single();
  if (error || !data) return fail(error?.message || "Failed to add staff member.");
  await repositories.staff.storeSynced([data as Record<string, unknown>]);
  return ok({ message: "Staff member added.", id: (data as StaffMember).id });
}

/** Sets a member's till PIN (exactly four digits), stored only as its bcrypt hash. */
export async function setStaffPin(shopId: string, id: string, name: string, pin: string): Promise<Result<string>> {
  if (!/^\d{4}$/.test(pin)) return fail("Enter a 4-digit PIN.");
  const pin_code_hash = await bcrypt.hash(pin, PIN_COST);
  const { data, error } = await repositories.staff
    .remote()
    .update({ pin_code_hash })
    .eq("shop_id", shopId)
    .eq("id", id)
    .select(STAFF_COLUMNS);
  if (error) return fail(shownBackendError(error));
  await repositories.staff.storeSynced((data ?? []) as Record<string, unknown>[]);
  return ok(`PIN set for ${name}.`);
}

export async function deactivateStaffMember(shopId: string, id: string): Promise<Result<string>> {
  const { data, error } = await repositories.staff
    .remote()
    .update({ is_active: false })
    .eq("shop_id", shopId)
    .eq("id", id)
    .select(STAFF_COLUMNS);
  if (error) return fail(shownBackendError(error));
  await repositories.staff.storeSynced((data ?? []) as Record<string, unknown>[]);
  return ok("Staff member deactivated.");
}

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

/** Dates typed one a line or separated by commas; only YYYY-MM-DD items are kept. */
export function parseDayList(text: string): string[] {
  return text
    .split(/[\n,]/)
    .map((s) => s.trim())
    .filter((s) => ISO_DAY.test(s));
}

export interface DiaryDraft {
  managerRoles: string[];
  defaultDays: string;
  fullTimeDays: string;
  proRata: boolean;
  startMonth: string;
  workingDays: number[];
  colors: Record<string, string>;
  excludeBankHolidays: boolean;
  showClosedDays: boolean;
  region: string;
  extraHolidays: string;
  closedDays: string;
}

export function diaryDraftFromForm(form: SettingsForm): DiaryDraft {
  const list = (v: unknown) => (Array.isArray(v) ? v.map(String).join("\n") : "");
  return {
    managerRoles: Array.isArray(form.diary_manager_roles) ? form.diary_manager_roles.map(String) : ["director", "admin"],
    defaultDays: String(form.holiday_default_days_per_year ?? 28),
    fullTimeDays: String(form.holiday_full_time_days_per_week ?? 5),
    proRata: form.holiday_pro_rata_enabled !== false,
    startMonth: String(form.holiday_year_start_month ?? 1),
    workingDays: Array.isArray(form.shop_working_days) ? form.shop_working_days.map(Number) : [1, 2, 3, 4, 5, 6],
    colors: { ...((form.leave_type_colors as Record<string, string>) ?? {}) },
    excludeBankHolidays: form.exclude_bank_holidays_from_leave !== false,
    showClosedDays: form.show_closed_days_on_calendar !== false,
    region: String(form.holiday_region ?? "uk-ew"),
    extraHolidays: list(form.custom_bank_holidays),
    closedDays: list(form.manual_closed_days),
  };
}

/** The diary settings as the one update writes them. */
export function diaryColumns(d: DiaryDraft): Record<string, unknown> {
  const num = (t: string) => (t.trim() === "" ? NaN : Number(t));
  const days = num(d.defaultDays);
  const fullTime = num(d.fullTimeDays);
  const month = Math.round(num(d.startMonth));
  return {
    diary_manager_roles: ["director", ...d.managerRoles.filter((r) => r !== "director")],
    holiday_default_days_per_year: Number.isFinite(days) ? days : 28,
    holiday_full_time_days_per_week: Number.isFinite(fullTime) ? fullTime : null,
    holiday_pro_rata_enabled: d.proRata,
    holiday_year_start_month: Number.isFinite(month) ? Math.min(12, Math.max(1, month)) : 1,
    shop_working_days: [...new Set(d.workingDays)].sort((a, b) => a - b),
    leave_type_colors: d.colors,
    exclude_bank_holidays_from_leave: d.excludeBankHolidays,
    show_closed_days_on_calendar: d.showClosedDays,
    holiday_region: d.region,
    custom_bank_holidays: parseDayList(d.extraHolidays),
    manual_closed_days: parseDayList(d.closedDays),
  };
}

export async function saveDiarySettings(shopId: string, d: DiaryDraft): Promise<Result<string>> {
  const r = await saveSettingsColumns(shopId, diaryColumns(d));
  return r.ok ? ok("Staff diary settings saved.") : fail(`Failed to save: ${r.error}`);
}
