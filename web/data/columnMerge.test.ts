import { columnsToSend, joinJournals, layQueuedOver } from "./columnMerge";

const A1 = "[16/12/26 09:00] (Sam) Booked in";
const A2 = "[16/12/26 09:30] (Sam) Screen ordered";
const B1 = "[16/12/26 09:15] (Alex) Status changed from Intake to Diagnosing";
const B2 = "[16/12/26 10:00] (Alex) Customer called";
// Two tills in one minute: this device's entry came first, the back-end's second.
const M1 = "[16/12/26 11:05:12] (Sam) Battery tested";
const M2 = "[16/12/26 11:05:48] (Alex) Customer approved quote";

describe("journals join entry by entry", () => {
  it.each([
    ["each side's new entry kept once, in time order", [A1, B1].join("\n"), [A1, A2].join("\n"), [A1, B1, A2].join("\n")],
    ["a copy already holding every entry stays as it is", [A1, B1, A2].join("\n"), [A1, A2].join("\n"), [A1, B1, A2].join("\n")],
    ["an empty back-end copy takes this device's journal", null, A1, A1],
    ["later entries of this device go after the back-end's", [A1, B1, B2].join("\n"), [A1, A2].join("\n"), [A1, B1, A2, B2].join("\n")],
    // Old entries without a stamp travel with the entry before them.
    ["unstamped lines stay with their entry", [A1, "", "loose note"].join("\n"), [A1, B2].join("\n"), [A1, "loose note", B2].join("\n")],
    ["two tills' entries of one minute, by their seconds", [A1, M2].join("\n"), [A1, M1].join("\n"), [A1, M1, M2].join("\n")],
    [
      "an old entry stamped to the minute goes before that minute's stamped seconds",
      M2,
      "[16/12/26 11:05] (Sam) Old",
      ["[16/12/26 11:05] (Sam) Old", M2].join("\n"),
    ],
  ])("%s", (_name, theirs, mine, joined) => {
    expect(joinJournals(theirs, mine)).toBe(joined);
  });
});

describe("the columns an update still sends over the back-end's row", () => {
  const changedAt = Date.parse("2026-12-16T09:30:00Z");
  const later = "2026-12-16T09:45:00Z";
  const earlier = "2026-12-16T09:00:00Z";
  it.each([
    [
      "a column nobody else changed",
      { status: "ready" },
      { status: "intake" },
      { status: "intake", updated_at: later },
      { status: "ready" },
    ],
    [
      "a column another till changed since is left to it",
      { status: "ready" },
      { status: "intake" },
      { status: "diagnosing", updated_at: later },
      {},
    ],
    [
      "this change wins over one that reached the back-end before it was made",
      { status: "ready" },
      { status: "intake" },
      { status: "diagnosing", updated_at: earlier },
      { status: "ready" },
    ],
    [
      "a value the back-end already holds is not sent",
      { status: "ready" },
      { status: "intake" },
      { status: "ready", updated_at: later },
      {},
    ],
    [
      "a journal is joined, whoever changed it",
      { technician_notes: [A1, A2].join("\n") },
      { technician_notes: A1 },
      { technician_notes: [A1, B1].join("\n"), updated_at: later },
      { technician_notes: [A1, B1, A2].join("\n") },
    ],
    ["without a base the column goes", { status: "ready" }, undefined, { status: "diagnosing", updated_at: later }, { status: "ready" }],
  ])("%s", (_name, payload, base, server, expected) => {
    expect(columnsToSend("repairs", { id: "r1", shop_id: "s1", ...payload }, base, server, changedAt)).toEqual(expected);
  });

  it("a stock count goes even when another till sold since; the item's other columns follow the rule", () => {
    const server = { stock_level: 7, item_name: "Cable (new)", updated_at: later };
    const payload = { id: "i1", stock_level: 10, item_name: "Cable 1m" };
    expect(columnsToSend("inventory", payload, { stock_level: 8, item_name: "Cable" }, server, changedAt)).toEqual({ stock_level: 10 });
  });
});

it("a pulled row takes this device's queued columns over it, journals joined, and relative changes keep their own rule", () => {
  const server = { id: "r1", status: "diagnosing", technician_notes: [A1, B1].join("\n"), device_model: "X" };
  const updates = [
    { payload: { id: "r1", technician_notes: [A1, A2].join("\n") }, createdAt: "2026-12-16T09:30:00Z" },
    { payload: { id: "r1", device_model: "Y" }, createdAt: "2026-12-16T09:31:00Z" },
  ];
  expect(layQueuedOver("repairs", server, updates)).toEqual({
    id: "r1",
    status: "diagnosing",
    technician_notes: [A1, B1, A2].join("\n"),
    device_model: "Y",
  });
  expect(layQueuedOver("inventory", { id: "i1", stock_level: 3 }, [{ payload: { stock_delta: -1 }, createdAt: "" }])).toBeNull();
  expect(layQueuedOver("repairs", server, [])).toBeNull();
});
