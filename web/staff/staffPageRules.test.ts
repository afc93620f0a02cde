import { beforeEach, describe, expect, it } from "vitest";
import { dailyBreakdown } from "./dailyBreakdown";
import { canRemoveRequest } from "./diaryData";
import { diaryEmails } from "./diaryEmails";
import { viewFor } from "./diaryViews";
import { revenueSplit } from "./staffCharts";
import { refreshDue, REFRESH_EVERY_MS } from "./useStaffData";

const staff = [
  { id: "boss", name: "Jordan Reid", role: "director", email: "jordan@shop.test" },
  { id: "admin", name: "Ada Min", role: "admin", email: "not an address" },
  { id: "tech", name: "Sam <b>Patel</b>", role: "technician", email: "sam@shop.test" },
];
const request = {
  staff_id: "tech",
  leave_type: "holiday",
  start_date: "2026-03-02",
  end_date: "2026-03-03",
  day_count: 2,
  staff_note: 'Wedding & "party"',
  review_note: null,
};
const period = { start: new Date(2026, 2, 1), end: new Date(2026, 2, 31, 23, 59, 59) };

describe("staff page rules", () => {
  beforeEach(() => sessionStorage.clear());

  it.each<[string, () => unknown, unknown]>([
    ["approvals in the address open for a diary manager", () => viewFor("approvals", true), "approvals"],
    ["approvals in the address open the calendar for a technician", () => viewFor("approvals", false), "calendar"],
    ["an unknown view opens the calendar", () => viewFor("elsewhere", true), "calendar"],
    [
      "a technician removes their own request only",
      () => [
        canRemoveRequest({ staff_id: "tech" }, "tech", false),
        canRemoveRequest({ staff_id: "x", created_by_staff_id: "y" }, "tech", false),
      ],
      [true, false],
    ],
    ["a manager removes anyone's request", () => canRemoveRequest({ staff_id: "x" }, "boss", true), true],
    [
      "a new request mails the diary managers with a valid address and the requester",
      () =>
        diaryEmails({ shopId: "s", settings: {}, staff, event: "leave_requested", request, dates: [], actorId: "tech", byName: null }).map(
          (m) => [m.to, m.subject],
        ),
      [
        ["jordan@shop.test", "Leave request: Sam <b>Patel</b> — 2 Mar 2026 – 3 Mar 2026"],
        ["sam@shop.test", "Leave request submitted — 2 Mar 2026 – 3 Mar 2026"],
      ],
    ],
    [
      "names and notes are escaped in the mail body",
      () => {
        const [mail] = diaryEmails({
          shopId: "s",
          settings: { shop_name: "Fix-It" },
          staff,
          event: "leave_approved",
          request,
          dates: [],
          actorId: "boss",
          byName: null,
        });
        return [
          mail.html.includes("Sam &lt;b&gt;Patel&lt;/b&gt;"),
          mail.html.includes("Wedding &amp; &quot;party&quot;"),
          mail.html.includes("<b>"),
          mail.from_name,
          mail.purpose,
        ];
      },
      [true, true, false, "Fix-It", "staff_diary"],
    ],
    [
      "a day where every sale is a warranty claim has no breakdown row",
      () =>
        dailyBreakdown(
          [
            {
              id: "w",
              type: "warranty_claim",
              staff_id: "tech",
              created_at: "2026-03-04T10:00:00",
              items: [{ name: "Screen", line_total: 0 }],
            },
            { id: "s", type: "sale", staff_id: "tech", created_at: "2026-03-05T10:00:00", items: [{ name: "Case", line_total: 8 }] },
          ],
          [],
          staff,
          period,
        ).map((r) => [r.date, r.count, r.total]),
      [["2026-03-05", 1, 8]],
    ],
    [
      "with no sales on the device the stored daily rows stand in",
      () =>
        dailyBreakdown(
          [],
          [
            { id: "x", shop_id: "s", sale_date: "2026-03-06", staff_id: "tech", transaction_count: 3, total_revenue: 30 },
            { id: "y", shop_id: "s", sale_date: "2026-04-01", total_revenue: 1 },
          ],
          staff,
          period,
        ).map((r) => [r.date, r.staffName, r.count]),
      [["2026-03-06", "Sam <b>Patel</b>", 3]],
    ],
    [
      "slices under 2 % of the revenue split join Other, percentages whole",
      () => {
        const line = (bucket: "repair_labour" | "repair_accessories" | "retail", amount: number) => ({
          bucket,
          amount,
          category: "",
          staffId: "t",
          txId: "x",
          receiptNumber: "",
          createdAt: "",
          lineName: "",
        });
        return revenueSplit([line("repair_labour", 70), line("repair_accessories", 1), line("retail", 29)]).map((s) => [
          s.name,
          s.value,
          s.percent,
          s.colour,
        ]);
      },
      [
        ["Repair labour", 70, 70, "#10b981"],
        ["Retail", 29, 29, "#f59e0b"],
        ["Other", 1, 1, "#64748b"],
      ],
    ],
    [
      "a refresh 10 minutes ago with local data asks nothing of the back-end; 30 minutes does",
      () => {
        const now = Date.now();
        sessionStorage.setItem("staff-metrics-refresh-s", String(now - 600_000));
        const soon = refreshDue("s", true, now);
        sessionStorage.setItem("staff-metrics-refresh-s", String(now - REFRESH_EVERY_MS));
        return [soon, refreshDue("s", true, now), refreshDue("s", false, now), refreshDue("t", true, now)];
      },
      [false, true, true, true],
    ],
  ])("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });
});
