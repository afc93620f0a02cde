// The staff diary's reads and writes. Diary rows live only in the back-end: they are read when the
// diary opens and after every change; each action answers a result with the message to show.
import { generateUuid, nowIso, remoteTable, repositories, withNetworkTimeout } from "../data/storage";
import { NO_ANSWER_READ_MESSAGE, shownBackendError } from "../data/backendErrors";
import { fail, ok, type Result } from "../shared/result";
import {
  addDays,
  calculatedEntitlement,
  leaveRuns,
  weekStartMonday,
  type EntitlementRow,
  type LeaveRequest,
  type Settings,
  type StaffPattern,
  type WeekRow,
} from "./entitlement";

export interface DiaryStaff extends StaffPattern {
  id: string;
  name?: string | null;
  first_name?: string | null;
  last_name?: string | null;
  email?: string | null;
  role?: string | null;
}

export interface LeaveRequestRow extends LeaveRequest {
  id: string;
  shop_id: string;
  created_by_staff_id?: string | null;
  staff_note?: string | null;
  review_note?: string | null;
  reviewed_by_staff_id?: string | null;
  reviewed_at?: string | null;
  created_at?: string;
}

export interface EntitlementRecord extends EntitlementRow {
  id: string;
  staff_id: string;
  holiday_year: number;
  notes?: string | null;
}

export interface WeekRecord extends WeekRow {
  id: string;
}

export interface DiaryData {
  requests: LeaveRequestRow[];
  entitlements: EntitlementRecord[];
  weeks: WeekRecord[];
}

const TIMEOUT_MS = 10_000;

type Answer = { data: unknown; error: { message: string } | null };

const NOT_LOADED = NO_ANSWER_READ_MESSAGE;

/** One request of the back-end; with no answer the result says what to do, never the client's own error. */
async function run<T = unknown>(step: () => PromiseLike<Answer>, fallback: string, noAnswer?: string): Promise<Result<T>> {
  try {
    const { data, error } = await withNetworkTimeout(Promise.resolve(step()), TIMEOUT_MS);
    if (error) return fail(shownBackendError(error, fallback, noAnswer));
    return ok(data as T);
  } catch (err) {
    return fail(shownBackendError(err, fallback, noAnswer));
  }
}

const asNumber = <T extends object>(row: T, keys: string[]): T => {
  const out: Record<string, unknown> = { ...(row as Record<string, unknown>) };
  for (const k of keys) if (out[k] != null) out[k] = Number(out[k]);
  return out as T;
};

/** The shop's requests, this holiday year's entitlements (creating missing ones) and the week rows. */
export async function loadDiary(
  shopId: string,
  year: number,
  staff: readonly DiaryStaff[],
  settings: Settings,
): Promise<Result<DiaryData>> {
  const fallback = "Failed to load diary data";
  const [requests, entitlements, weeks] = await Promise.all([
    run(
      () => remoteTable("staff_leave_requests").select("*").eq("shop_id", shopId).order("start_date", { ascending: false }),
      fallback,
      NOT_LOADED,
    ),
    run(() => remoteTable("staff_leave_entitlements").select("*").eq("shop_id", shopId).eq("holiday_year", year), fallback, NOT_LOADED),
    run(
      () =>
        remoteTable("staff_weekly_rest_days")
          .select("*")
          .eq("shop_id", shopId)
          .gte("week_start", `${year}-01-01`)
          .lte("week_start", `${year + 1}-12-31`),
      fallback,
      NOT_LOADED,
    ),
  ]);
  if (!requests.ok) return requests;
  if (!entitlements.ok) return entitlements;
  if (!weeks.ok) return weeks;
  const ents = (entitlements.value as EntitlementRecord[]).map((e) =>
    asNumber(e, ["entitled_days", "carried_over_days", "adjustment_days", "days_worked_override"]),
  );
  const missing = staff.filter((s) => !ents.some((e) => e.staff_id === s.id));
  if (missing.length) {
    const rows = missing.map((s) => ({
      id: generateUuid(),
      shop_id: shopId,
      staff_id: s.id,
      holiday_year: year,
      entitled_days: calculatedEntitlement(s, settings),
      carried_over_days: 0,
      adjustment_days: 0,
    }));
    const inserted = await run(
      () => remoteTable("staff_leave_entitlements").upsert(rows, { onConflict: "staff_id,holiday_year" }).select(),
      fallback,
    );
    if (inserted.ok) ents.push(...(inserted.value as EntitlementRecord[]));
  }
  return ok({
    requests: (requests.value as LeaveRequestRow[]).map((r) => asNumber(r, ["day_count"])),
    entitlements: ents,
    weeks: (weeks.value as WeekRecord[]).map((w) => asNumber(w, ["days_per_week"])),
  });
}

export interface NewEntries {
  shopId: string;
  staff: DiaryStaff;
  dates: string[];
  type: string;
  note: string;
  status: "pending" | "approved";
  byStaffId: string | null;
  reviewNote?: string | null;
  reviewedBy?: string | null;
}

/** One request row per run of consecutive dates; a rest entry also marks the rest day of its week. */
export async function createLeaveEntries(
  input: NewEntries,
  weeks: readonly WeekRecord[],
  settings: Settings,
  noDays: string,
  fallback: string,
): Promise<Result<LeaveRequestRow[]>> {
  const runs = leaveRuns(input.staff, input.dates, input.type, weeks, settings);
  if (!runs.length) return fail(input.type === "rest" ? "Pick at least one working day for this staff member's weekly rest" : noDays);
  const at = nowIso();
  const rows = runs.map((r) => ({
    id: generateUuid(),
    shop_id: input.shopId,
    staff_id: input.staff.id,
    created_by_staff_id: input.byStaffId ?? input.staff.id,
    leave_type: input.type,
    start_date: r.start_date,
    end_date: r.end_date,
    day_count: r.day_count,
    status: input.status,
    staff_note: input.note.trim() || null,
    review_note: input.reviewNote ?? null,
    reviewed_by_staff_id: input.reviewedBy ?? null,
    reviewed_at: input.status === "approved" && input.reviewedBy ? at : null,
  }));
  const saved = await run(() => remoteTable("staff_leave_requests").insert(rows).select(), fallback);
  if (!saved.ok) return saved;
  if (input.type === "rest") {
    for (const date of runs.flatMap((r) => r.dates)) {
      const marked = await setRestDate(input.shopId, input.staff.id, date, weeks);
      if (!marked.ok) return marked;
    }
  }
  return ok(saved.value as LeaveRequestRow[]);
}

async function setRestDate(shopId: string, staffId: string, date: string, weeks: readonly WeekRecord[]): Promise<Result<unknown>> {
  const week_start = weekStartMonday(date);
  const existing = weeks.find((w) => w.staff_id === staffId && w.week_start === week_start);
  return run(
    () =>
      remoteTable("staff_weekly_rest_days").upsert(
        { id: existing?.id ?? generateUuid(), shop_id: shopId, staff_id: staffId, week_start, rest_date: date, updated_at: nowIso() },
        { onConflict: "staff_id,week_start" },
      ),
    "Failed to save weekly schedule",
  );
}

export function reviewRequest(
  shopId: string,
  id: string,
  status: "approved" | "declined",
  note: string,
  reviewerId: string | null,
): Promise<Result<unknown>> {
  return run(
    () =>
      remoteTable("staff_leave_requests")
        .update({ status, review_note: note.trim() || null, reviewed_by_staff_id: reviewerId, reviewed_at: nowIso(), updated_at: nowIso() })
        .eq("shop_id", shopId)
        .eq("id", id),
    "Failed to update request",
  );
}

export function deleteRequest(shopId: string, id: string): Promise<Result<unknown>> {
  return run(() => remoteTable("staff_leave_requests").delete().eq("shop_id", shopId).eq("id", id), "Failed to delete entry");
}

/** Whether someone may remove a request: a diary manager, or whoever created it. */
export function canRemoveRequest(
  r: Pick<LeaveRequestRow, "created_by_staff_id" | "staff_id">,
  staffId: string | null,
  manager: boolean,
): boolean {
  return manager || (!!staffId && (r.created_by_staff_id || r.staff_id) === staffId);
}

export interface WeekPlan {
  working_days: number[];
  days_per_week: number;
  rest_date: string | null;
}

export function saveWeek(
  shopId: string,
  staffId: string,
  weekStart: string,
  plan: WeekPlan,
  weeks: readonly WeekRecord[],
): Promise<Result<unknown>> {
  const existing = weeks.find((w) => w.staff_id === staffId && w.week_start === weekStart);
  const sixDays = plan.working_days.length >= 6 || plan.days_per_week >= 6;
  const rest = plan.rest_date && plan.rest_date >= weekStart && plan.rest_date <= addDays(weekStart, 6) ? plan.rest_date : null;
  return run(
    () =>
      remoteTable("staff_weekly_rest_days").upsert(
        {
          id: existing?.id ?? generateUuid(),
          shop_id: shopId,
          staff_id: staffId,
          week_start: weekStart,
          working_days: plan.working_days,
          days_per_week: plan.days_per_week,
          rest_date: sixDays ? null : rest,
          updated_at: nowIso(),
        },
        { onConflict: "staff_id,week_start" },
      ),
    "Failed to save weekly schedule",
  );
}

export function clearWeek(shopId: string, staffId: string, weekStart: string): Promise<Result<unknown>> {
  return run(
    () => remoteTable("staff_weekly_rest_days").delete().eq("shop_id", shopId).eq("staff_id", staffId).eq("week_start", weekStart),
    "Failed to clear weekly schedule",
  );
}

/** The member's default pattern, on the staff row (kept on the device and pushed). */
export async function saveDefaultSchedule(staffId: string, workingDays: number[], daysPerWeek: number | null): Promise<Result<unknown>> {
  const days = [...new Set(workingDays)].sort();
  const saved = await repositories.staff.update(staffId, {
    working_days: days,
    days_per_week: daysPerWeek && daysPerWeek > 0 ? daysPerWeek : days.length,
    updated_at: nowIso(),
  });
  return saved.ok ? ok(null) : fail(saved.error || "Failed to save staff schedule");
}

export function saveEntitlement(
  shopId: string,
  staff: DiaryStaff,
  year: number,
  settings: Settings,
  row: EntitlementRecord | undefined,
  changes: { carried_over_days?: number; adjustment_days?: number },
): Promise<Result<unknown>> {
  return run(
    () =>
      row
        ? remoteTable("staff_leave_entitlements")
            .update({ ...changes, updated_at: nowIso() })
            .eq("shop_id", shopId)
            .eq("id", row.id)
        : remoteTable("staff_leave_entitlements").insert({
            id: generateUuid(),
            shop_id: shopId,
            staff_id: staff.id,
            holiday_year: year,
            entitled_days: calculatedEntitlement(staff, settings),
            carried_over_days: 0,
            adjustment_days: 0,
            ...changes,
          }),
    "Failed to save entitlement",
  );
}
