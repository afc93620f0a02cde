// One person's working pattern: the default week and the weeks that differ from it.
import { useEffect, useState } from "react";
import { DayField } from "../shared/DayField";
import { staffName } from "./commission";
import {
  addDays,
  formatDateRange,
  localDate,
  staffDaysPerWeek,
  staffWorkingDays,
  weekStartMonday,
  workingDaysForDate,
  type Settings,
} from "./entitlement";
import { type DiaryData, type DiaryStaff } from "./diaryData";
import { DAY_NAMES, WEEKDAYS_MONDAY_FIRST } from "./DiaryCalendar";

export function Schedule(props: {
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
            <DayField label="Rest day this week" min={week} max={addDays(week, 6)} value={rest} onChange={setRest} />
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
