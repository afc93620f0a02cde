// The diary tab: a month calendar of who is off, leave requests and their approval, holiday
// entitlements and working patterns. Managers see every view; others the calendar and requests.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { useCurrentStaff } from "../auth/currentStaff";
import { canManageDiary } from "../settings/diaryAccess";
import { useSettings } from "../settings/SettingsProvider";
import { staffName } from "./commission";
import {
  addDays,
  calculatedEntitlement,
  closedDates,
  datesBetween,
  effectiveEntitlement,
  formatDateList,
  formatDateRange,
  holidaySummary,
  holidayYearOf,
  LEAVE_TYPES,
  leaveLabel,
  localDate,
  restOnDate,
  shopWorkingDays,
  staffDaysPerWeek,
  staffWorkingDays,
  usedHolidayDays,
  weekdayOf,
  weekStartMonday,
  workingDaysForDate,
  type Settings,
} from "./entitlement";
import {
  canRemoveRequest,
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

const MANAGER_VIEWS = ["add-entry", "approvals", "entitlements", "schedules"] as const;
type View = "calendar" | "request" | (typeof MANAGER_VIEWS)[number];
const WEEKDAYS_MONDAY_FIRST = [1, 2, 3, 4, 5, 6, 0];
const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const DEFAULT_COLOURS: Record<string, string> = {
  holiday: "#3b82f6",
  sick: "#ef4444",
  unpaid: "#a855f7",
  other: "#64748b",
  overtime: "#f59e0b",
  rest: "#10b981",
};

export function viewFor(requested: string | null, manager: boolean): View {
  const known: readonly string[] = ["calendar", "request", ...MANAGER_VIEWS];
  if (!requested || !known.includes(requested)) return "calendar";
  if (!manager && (MANAGER_VIEWS as readonly string[]).includes(requested)) return "calendar";
  return requested as View;
}

const firstName = (s: DiaryStaff | undefined) => (s ? String(s.first_name || staffName(s).split(" ")[0]) : "?");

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
  const act = async (step: () => Promise<{ ok: boolean; error?: string }>, done?: string): Promise<boolean> => {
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
              if (!window.confirm("Remove this leave request? This cannot be undone.")) return { ok: true };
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
            const ok = await act(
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
            if (ok) {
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
        <table className="staff-table" data-testid="entitlements">
          <thead>
            <tr>
              {["Staff", "Days/week", "Calculated", "Carried over", "Adjustment", "Effective", "Used", "Remaining"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {staff.map((s) => {
              const row = data.entitlements.find((e) => e.staff_id === s.id);
              const sum = holidaySummary(s, row, data.requests, settings, year);
              const field = (key: "carried_over_days" | "adjustment_days") => (
                <input
                  type="number"
                  step={0.5}
                  aria-label={`${key === "carried_over_days" ? "Carried over" : "Adjustment"} for ${staffName(s)}`}
                  defaultValue={Number(row?.[key] ?? 0)}
                  key={`${row?.id ?? "new"}-${String(row?.[key] ?? 0)}`}
                  onBlur={(e) => {
                    const n = Number(e.target.value);
                    if (!Number.isFinite(n) || n === Number(row?.[key] ?? 0)) return;
                    void act(() => saveEntitlement(shopId, s, year, settings, row, { [key]: n }));
                  }}
                />
              );
              return (
                <tr key={s.id}>
                  <td>{staffName(s)}</td>
                  <td>{staffDaysPerWeek(s, settings)}</td>
                  <td>{calculatedEntitlement(s, settings)}</td>
                  <td>{field("carried_over_days")}</td>
                  <td>{field("adjustment_days")}</td>
                  <td>{effectiveEntitlement(s, row, settings, year)}</td>
                  <td>{usedHolidayDays(data.requests, s.id, year, settings)}</td>
                  <td>{sum.remaining}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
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

function Calendar(props: {
  data: DiaryData;
  staff: Map<string, DiaryStaff>;
  settings: Settings;
  colours: Record<string, string>;
  selected: string[];
  setSelected: (d: string[]) => void;
  manager: boolean;
  meId: string | null;
  onOpen: (v: View) => void;
  onRemove: (r: LeaveRequestRow) => void;
}) {
  const { data, staff, settings, colours, selected, setSelected } = props;
  const [month, setMonth] = useState(() => localDate().slice(0, 7));
  const [dayOpen, setDayOpen] = useState<string | null>(null);
  const first = `${month}-01`;
  const gridStart = weekStartMonday(first);
  const days = Array.from({ length: 42 }, (_, i) => addDays(gridStart, i));
  const shopDays = shopWorkingDays(settings);
  const y = Number(month.slice(0, 4));
  const closed = useMemo(
    () =>
      settings?.show_closed_days_on_calendar === false
        ? new Set<string>()
        : new Set([y - 1, y, y + 1].flatMap((yr) => [...closedDates(yr, settings)])),
    [y, settings],
  );
  const moveMonth = (n: number) => {
    const [yy, mm] = month.split("-").map(Number);
    const d = new Date(Date.UTC(yy, mm - 1 + n, 1));
    setMonth(d.toISOString().slice(0, 7));
  };
  const toggle = (d: string) => setSelected(selected.includes(d) ? selected.filter((x) => x !== d) : [...selected, d].sort());
  const monthName = new Date(`${first}T12:00:00Z`).toLocaleDateString("en-GB", { month: "long", year: "numeric", timeZone: "UTC" });
  const leaveOn = (d: string) =>
    data.requests.filter((r) => r.leave_type !== "rest" && r.status !== "declined" && r.start_date <= d && r.end_date >= d);

  return (
    <div className="staff-calendar">
      <div className="staff-calendar-head">
        <button aria-label="Previous month" onClick={() => moveMonth(-1)}>
          ‹
        </button>
        <h2>{monthName}</h2>
        <button aria-label="Next month" onClick={() => moveMonth(1)}>
          ›
        </button>
      </div>
      <div className="staff-grid">
        {WEEKDAYS_MONDAY_FIRST.map((w) => (
          <div key={w} className="staff-weekday">
            {DAY_NAMES[w]}
          </div>
        ))}
        {days.map((d) => {
          const resting = restOnDate(data.weeks, data.requests, d).map((id) => ({
            key: `r-${id}`,
            label: `${firstName(staff.get(id))} off`,
            colour: colours.rest,
          }));
          const leave = leaveOn(d).map((r) => ({
            key: r.id,
            label: firstName(staff.get(r.staff_id)) + (r.status === "pending" ? " ?" : ""),
            colour: colours[r.leave_type] ?? "#64748b",
          }));
          const marks = [...resting, ...leave];
          const cls = [
            "staff-day",
            d.slice(0, 7) !== month ? "outside" : "",
            shopDays.includes(weekdayOf(d)) ? "" : "closed",
            selected.includes(d) ? "selected" : "",
            d === localDate() ? "today" : "",
          ].join(" ");
          return (
            <button
              key={d}
              className={cls}
              data-date={d}
              onClick={() => setDayOpen(d)}
              title={shopDays.includes(weekdayOf(d)) ? undefined : "Shop not open"}
            >
              <span className="staff-day-num">{Number(d.slice(8))}</span>
              {closed.has(d) && (
                <span className="staff-bh" title="Closed / bank holiday / non-trading day">
                  BH
                </span>
              )}
              {marks.slice(0, 3).map((m) => (
                <span key={m.key} className="staff-mark" style={{ background: m.colour }}>
                  {m.label}
                </span>
              ))}
              {marks.length > 3 && <span className="staff-more">+{marks.length - 3}</span>}
            </button>
          );
        })}
      </div>
      {selected.length > 0 && (
        <div className="staff-selection">
          <span>
            {selected.length > 1 && groupCount(selected) > 1
              ? `Will create ${groupCount(selected)} separate leave records: ${formatDateList(selected)}`
              : `Selected: ${formatDateList(selected)}`}
          </span>
          <button onClick={() => props.onOpen(props.manager ? "add-entry" : "request")}>
            {props.manager ? "Add leave entry" : "Request leave"}
          </button>
          <button onClick={() => setSelected([])}>Clear</button>
        </div>
      )}
      {dayOpen && (
        <div className="staff-day-menu" role="dialog" aria-label={`Day ${dayOpen}`}>
          <h3>{formatDateRange(dayOpen, dayOpen)}</h3>
          <ul>
            {leaveOn(dayOpen).map((r) => (
              <li key={r.id}>
                <strong>{staffName(staff.get(r.staff_id))}</strong> · {leaveLabel(r.leave_type)} ·{" "}
                {formatDateRange(r.start_date, r.end_date)} · {Number(r.day_count ?? 0)} day(s) · {r.status}
                {canRemoveRequest(r, props.meId, props.manager) && (
                  <button className="link-button" onClick={() => props.onRemove(r)}>
                    Remove
                  </button>
                )}
              </li>
            ))}
            {leaveOn(dayOpen).length === 0 && <li className="muted">Nobody is off.</li>}
          </ul>
          <div className="staff-actions">
            <button
              onClick={() => {
                setSelected([dayOpen]);
                setDayOpen(null);
                props.onOpen(props.manager ? "add-entry" : "request");
              }}
            >
              {props.manager ? "Add leave entry" : "Request leave for this day"}
            </button>
            <button
              onClick={() => {
                toggle(dayOpen);
                setDayOpen(null);
              }}
            >
              Select more days (separate dates)
            </button>
            <button onClick={() => setDayOpen(null)}>Close</button>
          </div>
        </div>
      )}
    </div>
  );
}

function groupCount(dates: string[]): number {
  let runs = 0;
  const sorted = [...dates].sort();
  sorted.forEach((d, i) => {
    if (i === 0 || addDays(sorted[i - 1], 1) !== d) runs++;
  });
  return runs;
}

interface LeaveFormValue {
  staffId: string;
  start: string;
  end: string;
  dates: string[];
  type: string;
  note: string;
  approve: boolean;
}

function LeaveForm(props: {
  managerForm: boolean;
  staff: readonly DiaryStaff[];
  meId: string | null;
  selected: string[];
  busy: boolean;
  onSubmit: (v: LeaveFormValue) => void;
}) {
  const first = props.selected[0] ?? "";
  const last = props.selected[props.selected.length - 1] ?? "";
  const [v, setV] = useState<LeaveFormValue>({
    staffId: props.managerForm ? (props.staff[0]?.id ?? "") : (props.meId ?? ""),
    start: first,
    end: last,
    dates: props.selected,
    type: "holiday",
    note: "",
    approve: true,
  });
  const set = (patch: Partial<LeaveFormValue>) => setV((x) => ({ ...x, ...patch }));
  const types = props.managerForm ? LEAVE_TYPES : LEAVE_TYPES.filter(([k]) => k !== "rest");
  return (
    <form
      className="staff-form"
      data-testid="leave-form"
      onSubmit={(e) => {
        e.preventDefault();
        props.onSubmit(v);
      }}
    >
      {props.managerForm && (
        <label>
          Staff member
          <select value={v.staffId} onChange={(e) => set({ staffId: e.target.value })}>
            {props.staff.map((s) => (
              <option key={s.id} value={s.id}>
                {staffName(s)}
              </option>
            ))}
          </select>
        </label>
      )}
      {v.dates.length > 0 ? (
        <p>
          Selected: {formatDateList(v.dates)}{" "}
          <button type="button" className="link-button" onClick={() => set({ dates: [] })}>
            Pick a range instead
          </button>
        </p>
      ) : (
        <>
          <label>
            From
            <input
              type="date"
              value={v.start}
              onChange={(e) => set({ start: e.target.value, end: v.end && v.end >= e.target.value ? v.end : e.target.value })}
            />
          </label>
          <label>
            To
            <input type="date" value={v.end} min={v.start} onChange={(e) => set({ end: e.target.value })} />
          </label>
        </>
      )}
      <label>
        Type
        <select value={v.type} onChange={(e) => set({ type: e.target.value })}>
          {types.map(([k, label]) => (
            <option key={k} value={k}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Note
        <input value={v.note} onChange={(e) => set({ note: e.target.value })} />
      </label>
      {props.managerForm && (
        <label className="staff-check">
          <input type="checkbox" checked={v.approve} onChange={(e) => set({ approve: e.target.checked })} /> Approve now
        </label>
      )}
      <button type="submit" disabled={props.busy || (!v.dates.length && (!v.start || !v.end))}>
        {props.managerForm ? "Add entry" : "Submit request"}
      </button>
    </form>
  );
}

function Approvals(props: {
  requests: LeaveRequestRow[];
  staff: Map<string, DiaryStaff>;
  busy: boolean;
  onReview: (r: LeaveRequestRow, status: "approved" | "declined", note: string) => void;
}) {
  const [notes, setNotes] = useState<Record<string, string>>({});
  if (!props.requests.length) return <p className="staff-empty">No requests waiting for approval.</p>;
  return (
    <ul className="staff-approvals">
      {props.requests.map((r) => (
        <li key={r.id}>
          <strong>{staffName(props.staff.get(r.staff_id))}</strong> · {leaveLabel(r.leave_type)} ·{" "}
          {formatDateRange(r.start_date, r.end_date)} · {Number(r.day_count ?? 0)} day(s)
          {r.staff_note ? ` · “${r.staff_note}”` : ""}
          <input placeholder="Review note" value={notes[r.id] ?? ""} onChange={(e) => setNotes({ ...notes, [r.id]: e.target.value })} />
          <button disabled={props.busy} onClick={() => props.onReview(r, "approved", notes[r.id] ?? "")}>
            Approve
          </button>
          <button disabled={props.busy} onClick={() => props.onReview(r, "declined", notes[r.id] ?? "")}>
            Decline
          </button>
        </li>
      ))}
    </ul>
  );
}

function Schedule(props: {
  person: DiaryStaff;
  settings: Settings;
  weeks: DiaryData["weeks"];
  busy: boolean;
  onSaveDefault: (days: number[], perWeek: number) => void;
  onSaveWeek: (week: string, plan: { working_days: number[]; days_per_week: number; rest_date: string | null }) => void;
  onClearWeek: (week: string) => void;
}) {
  const { person, settings } = props;
  const [days, setDays] = useState(() => staffWorkingDays(person, settings));
  const [perWeek, setPerWeek] = useState(() => staffDaysPerWeek(person, settings));
  const [week, setWeek] = useState(() => weekStartMonday(localDate()));
  const row = props.weeks.find((w) => w.staff_id === person.id && w.week_start === week);
  const [weekDays, setWeekDays] = useState<number[]>([]);
  const [weekCount, setWeekCount] = useState(0);
  const [rest, setRest] = useState("");
  useEffect(() => {
    const pattern = workingDaysForDate(person, week, props.weeks, settings);
    setWeekDays(pattern);
    setWeekCount(Number(row?.days_per_week) > 0 ? Number(row?.days_per_week) : pattern.length);
    setRest(row?.rest_date ?? "");
  }, [week, row, person, props.weeks, settings]);
  const toggle = (list: number[], d: number) => (list.includes(d) ? list.filter((x) => x !== d) : [...list, d].sort());
  const six = weekDays.length >= 6 || weekCount >= 6;
  return (
    <fieldset className="staff-schedule">
      <legend>{staffName(person)}</legend>
      <div className="staff-toggles">
        {WEEKDAYS_MONDAY_FIRST.map((d) => (
          <label key={d}>
            <input type="checkbox" checked={days.includes(d)} onChange={() => setDays(toggle(days, d))} /> {DAY_NAMES[d]}
          </label>
        ))}
        <label>
          Days per week{" "}
          <input type="number" min={0.5} max={7} step={0.5} value={perWeek} onChange={(e) => setPerWeek(Number(e.target.value))} />
        </label>
        <button disabled={props.busy || !days.length} onClick={() => props.onSaveDefault(days, perWeek)}>
          Save default schedule
        </button>
      </div>
      <div className="staff-week">
        <button aria-label="Previous week" onClick={() => setWeek(addDays(week, -7))}>
          ‹
        </button>
        <span>Week of {formatDateRange(week, week)}</span>
        <button aria-label="Next week" onClick={() => setWeek(addDays(week, 7))}>
          ›
        </button>
        <span className="muted">{row ? "Custom schedule for this week only" : ""}</span>
      </div>
      <div className="staff-toggles">
        {WEEKDAYS_MONDAY_FIRST.map((d) => (
          <label key={d}>
            <input type="checkbox" checked={weekDays.includes(d)} onChange={() => setWeekDays(toggle(weekDays, d))} /> {DAY_NAMES[d]}
          </label>
        ))}
        <label>
          Days this week{" "}
          <input type="number" min={0.5} max={7} step={0.5} value={weekCount} onChange={(e) => setWeekCount(Number(e.target.value))} />
        </label>
        {six ? (
          <span className="muted">Works 6 days this week — no weekly rest day. Use Entitlements → Adjustment or Overtime.</span>
        ) : (
          <label>
            Rest day this week (expected day off, not holiday)
            <input type="date" min={week} max={addDays(week, 6)} value={rest} onChange={(e) => setRest(e.target.value)} />
          </label>
        )}
        <button
          disabled={props.busy}
          onClick={() => props.onSaveWeek(week, { working_days: weekDays, days_per_week: weekCount, rest_date: rest || null })}
        >
          Save this week
        </button>
        {row && (
          <button disabled={props.busy} onClick={() => props.onClearWeek(week)}>
            Clear week override
          </button>
        )}
      </div>
    </fieldset>
  );
}
