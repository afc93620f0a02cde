// The diary tab: a month calendar of who is off, leave requests and their approval, holiday
// entitlements and working patterns. Managers see every view; others the calendar and requests.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { useCurrentStaff } from "../auth/currentStaff";
import { canManageDiary } from "../settings/diaryAccess";
import { useSettings } from "../settings/SettingsProvider";
import { datesBetween, holidaySummary, holidayYearOf, localDate, type Settings } from "./entitlement";
import {
  clearWeek,
  createLeaveEntries,
  deleteRequest,
  loadDiary,
  reviewRequest,
  saveDefaultSchedule,
  saveEntitlement,
  saveWeek,
  type DiaryData,
  type DiaryStaff,
  type LeaveRequestRow,
} from "./diaryData";
import { sendDiaryEmails, type DiaryEvent } from "./diaryEmails";
import { viewFor, type View } from "./diaryViews";
import { Calendar } from "./DiaryCalendar";
import { LeaveForm } from "./LeaveForm";
import { Approvals } from "./DiaryApprovals";
import { Schedule } from "./DiarySchedule";
import { DiaryEntitlements } from "./DiaryEntitlements";
import { ok, type Result } from "../shared/result";

const DEFAULT_COLOURS: Record<string, string> = {
  holiday: "#3b82f6",
  sick: "#ef4444",
  unpaid: "#a855f7",
  other: "#64748b",
  overtime: "#f59e0b",
  rest: "#10b981",
};

export function DiaryTab({ shopId, staff, view: requestedView }: { shopId: string; staff: readonly DiaryStaff[]; view: string | null }) {
  const { settings: shopSettings } = useSettings();
  const settings = shopSettings as Settings;
  const { staff: me } = useCurrentStaff();
  const manager = canManageDiary(me?.role, settings);
  const [, setParams] = useSearchParams();
  const view = viewFor(requestedView, manager);
  const today = localDate();
  const year = holidayYearOf(today, settings);
  const [data, setData] = useState<DiaryData>({ requests: [], entitlements: [], weeks: [] });
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ text: string; error: boolean } | null>(null);
  const [selected, setSelected] = useState<string[]>([]);

  const colours = useMemo(() => ({ ...DEFAULT_COLOURS, ...((settings?.leave_type_colors as Record<string, string>) ?? {}) }), [settings]);
  const byId = useMemo(() => new Map(staff.map((s) => [s.id, s])), [staff]);

  const reload = useCallback(async () => {
    const loaded = await loadDiary(shopId, year, staff, settings);
    if (loaded.ok) setData(loaded.value);
    else setMessage({ text: loaded.error, error: true });
  }, [shopId, year, staff, settings]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const setView = (v: View) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        next.set("tab", "diary");
        next.set("view", v);
        return next;
      },
      { replace: true },
    );

  /** Runs one diary action: busy while it runs, its message after, the diary read again on success. */
  const act = async (step: () => Promise<Result<unknown>>, done?: string): Promise<boolean> => {
    setBusy(true);
    setMessage(null);
    try {
      const r = await step();
      if (!r.ok) {
        setMessage({ text: r.error ?? "Something went wrong", error: true });
        return false;
      }
      if (done) setMessage({ text: done, error: false });
      await reload();
      return true;
    } finally {
      setBusy(false);
    }
  };

  const mail = (
    event: DiaryEvent,
    request: Pick<LeaveRequestRow, "staff_id" | "leave_type" | "start_date" | "end_date" | "day_count" | "staff_note" | "review_note">,
    dates: string[],
    addedBy?: string | null,
  ) => sendDiaryEmails({ shopId, settings, staff, event, request, dates, actorId: addedBy ?? me?.id ?? null, byName: me?.name ?? null });

  const pendingCount = data.requests.filter((r) => r.status === "pending").length;
  const mine = me ? byId.get(me.id) : undefined;
  const summary = mine
    ? holidaySummary(
        mine,
        data.entitlements.find((e) => e.staff_id === mine.id),
        data.requests,
        settings,
        year,
        data.weeks,
      )
    : null;

  const views: [View, string][] = [
    ["calendar", "Calendar"],
    ["request", "Request leave"],
    ...(manager
      ? ([
          ["add-entry", "Add entry"],
          ["approvals", `Approvals (${pendingCount})`],
          ["entitlements", "Entitlements"],
          ["schedules", "Schedules"],
        ] as [View, string][])
      : []),
  ];

  return (
    <section className="staff-diary" data-testid="staff-diary">
      <nav className="staff-views">
        {views.map(([v, label]) => (
          <button key={v} aria-pressed={view === v} onClick={() => setView(v)}>
            {label}
          </button>
        ))}
      </nav>
      {summary && (
        <div className="staff-cards" data-testid="my-holiday">
          {(
            [
              ["Entitled", summary.entitled],
              ["Used", summary.used],
              ["Pending", summary.pending],
              ["Remaining", summary.remaining],
            ] as const
          ).map(([label, n]) => (
            <div key={label} className="staff-card">
              <span>{label}</span>
              <strong>{n}</strong>
            </div>
          ))}
        </div>
      )}
      {message && (
        <p className={message.error ? "staff-note error" : "staff-note"} role="status">
          {message.text}
        </p>
      )}
      {view === "calendar" && (
        <Calendar
          data={data}
          staff={byId}
          settings={settings}
          colours={colours}
          selected={selected}
          setSelected={setSelected}
          manager={manager}
          meId={me?.id ?? null}
          onOpen={(v) => setView(v)}
          onRemove={(r) =>
            act(async () => {
              if (!window.confirm("Remove this leave request? This cannot be undone.")) return ok();
              const done = await deleteRequest(shopId, r.id);
              if (done.ok) mail("leave_removed", r, datesBetween(r.start_date, r.end_date));
              return done;
            })
          }
        />
      )}
      {(view === "request" || view === "add-entry") && (
        <LeaveForm
          key={view}
          managerForm={view === "add-entry"}
          staff={staff}
          meId={me?.id ?? null}
          selected={selected}
          busy={busy}
          onSubmit={async (form) => {
            const person = byId.get(form.staffId);
            if (!person) {
              setMessage({ text: "Choose who you are first (staff lock), then request leave.", error: true });
              return;
            }
            const dates = form.dates.length ? form.dates : form.start && form.end ? datesBetween(form.start, form.end) : [];
            const approved = view === "add-entry" && form.approve;
            const added = await act(
              async () => {
                const r = await createLeaveEntries(
                  {
                    shopId,
                    staff: person,
                    dates,
                    type: form.type,
                    note: form.note,
                    status: approved ? "approved" : "pending",
                    byStaffId: me?.id ?? null,
                    reviewNote: approved ? "Added by manager" : null,
                    reviewedBy: approved ? (me?.id ?? null) : null,
                  },
                  data.weeks,
                  settings,
                  view === "add-entry"
                    ? "Select at least one working day for this staff member"
                    : "Select at least one working day for your schedule",
                  view === "add-entry" ? "Failed to add leave entry" : "Failed to submit request",
                );
                if (r.ok)
                  for (const row of r.value)
                    mail(
                      view === "add-entry" ? (approved ? "leave_added" : "leave_requested") : "leave_requested",
                      row,
                      datesBetween(row.start_date, row.end_date),
                    );
                return r;
              },
              view === "add-entry" ? "Leave entry added" : "Leave request submitted",
            );
            if (added) {
              setSelected([]);
              setView("calendar");
            }
          }}
        />
      )}
      {view === "approvals" && (
        <Approvals
          requests={data.requests.filter((r) => r.status === "pending")}
          staff={byId}
          busy={busy}
          onReview={(r, status, note) =>
            act(
              async () => {
                const done = await reviewRequest(shopId, r.id, status, note, me?.id ?? null);
                if (done.ok)
                  mail(
                    status === "approved" ? "leave_approved" : "leave_declined",
                    { ...r, review_note: note },
                    datesBetween(r.start_date, r.end_date),
                  );
                return done;
              },
              status === "approved" ? "Request approved" : "Request declined",
            )
          }
        />
      )}
      {view === "entitlements" && (
        <DiaryEntitlements
          staff={staff}
          data={data}
          settings={settings}
          year={year}
          onSave={(s, row, change) => void act(() => saveEntitlement(shopId, s, year, settings, row, change))}
        />
      )}
      {view === "schedules" && (
        <div className="staff-schedules">
          {staff.map((s) => (
            <Schedule
              key={s.id}
              person={s}
              settings={settings}
              weeks={data.weeks}
              busy={busy}
              onSaveDefault={(days, perWeek) => act(() => saveDefaultSchedule(s.id, days, perWeek), "Schedule saved")}
              onSaveWeek={(week, plan) => act(() => saveWeek(shopId, s.id, week, plan, data.weeks), "Week saved")}
              onClearWeek={(week) => act(() => clearWeek(shopId, s.id, week), "Week override cleared")}
            />
          ))}
        </div>
      )}
    </section>
  );
}
