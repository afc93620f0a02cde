// Each person's holiday entitlement for the year: worked out, carried over, adjusted, used and left.
import { staffName } from "./commission";
import {
  calculatedEntitlement,
  effectiveEntitlement,
  holidaySummary,
  staffDaysPerWeek,
  usedHolidayDays,
  type Settings,
} from "./entitlement";
import type { DiaryData, DiaryStaff } from "./diaryData";

type EntitlementRow = DiaryData["entitlements"][number];

export function DiaryEntitlements(props: {
  staff: readonly DiaryStaff[];
  data: DiaryData;
  settings: Settings;
  year: number;
  onSave: (
    person: DiaryStaff,
    row: EntitlementRow | undefined,
    change: Partial<Record<"carried_over_days" | "adjustment_days", number>>,
  ) => void;
}) {
  const { staff, data, settings, year } = props;
  return (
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
          const sum = holidaySummary(s, row, data.requests, settings, year, data.weeks);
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
                props.onSave(s, row, { [key]: n });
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
              <td>{usedHolidayDays(data.requests, s, year, settings, data.weeks)}</td>
              <td>{sum.remaining}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
