import { appendStampedNote, parseNoteEntries, stampIfPlain } from "./noteJournal";
import {
  describePattern,
  issueTextForTicket,
  lockColumns,
  normalizeTicketNumber,
  sameContact,
  shownLockType,
  statusChangeFields,
  type Repair,
} from "./repairRecord";
import { readyTime } from "./repairList";

const ID = "ab-cd1234-0000-4000-8000-000000000000";
const at = new Date(2026, 2, 5, 9, 7);
const repair = (fields: Partial<Repair> = {}): Repair => ({ id: ID, shop_id: "s1", status: "intake", ...fields }) as Repair;

describe("ticket numbers", () => {
  it.each([
    ["TKT-20240315-zz", "TKT-240315-abcd"],
    ["tkt-19991231-", "TKT-991231-abcd"],
    ["#42", "TKT-250704-abcd"],
  ])("%s → %s", (old, fixed) => {
    expect(normalizeTicketNumber(old, ID, new Date(2025, 6, 4, 12).toISOString())).toBe(fixed);
  });
});

describe("the device lock", () => {
  it("keeps a PIN only with pin or password, a pattern only with pattern, and reads older rows by what they hold", () => {
    expect(lockColumns("pattern", "1234", "1-2-3-6")).toEqual({ lock_type: "pattern", pin: null, lock_pattern: "1-2-3-6" });
    expect(lockColumns("none", "1234", "1-2")).toEqual({ lock_type: null, pin: null, lock_pattern: null });
    expect(lockColumns("password", "hunter2", "1-2")).toEqual({ lock_type: "password", pin: "hunter2", lock_pattern: null });
    expect(shownLockType({ lock_pattern: "1-5-9", pin: "0000" })).toBe("pattern");
    expect(shownLockType({ lock_type: "none", pin: "0000" })).toBe("pin");
    expect(shownLockType({})).toBe("none");
    expect(describePattern("5")).toBe("Dot 5");
    expect(describePattern("1-2-3-6")).toBe("1→2 2→3 3→6");
  });
});

describe("contacts and ticket texts", () => {
  it("treats contacts as the same by type and normalised value", () => {
    expect(sameContact({ type: "email", value: " Jo@X.com " }, { type: "email", value: "jo@x.com" })).toBe(true);
    expect(sameContact({ type: "phone", value: "07700 900 123" }, { type: "phone", value: "07700900123" })).toBe(true);
    expect(sameContact({ type: "phone", value: "jo@x.com" }, { type: "email", value: "jo@x.com" })).toBe(false);
  });

  it("adds the possession line after the issue, or alone", () => {
    expect(issueTextForTicket({ customer_reported_issue: " Cracked ", device_in_possession: false })).toBe(
      "Cracked\n\nDevice not currently in our possession (awaiting parts).",
    );
    expect(issueTextForTicket({ customer_reported_issue: null, device_in_possession: false })).toBe(
      "Device not currently in our possession (awaiting parts).",
    );
    expect(issueTextForTicket({ customer_reported_issue: "Cracked" })).toBe("Cracked");
    expect(
      issueTextForTicket({
        customer_reported_issue: "[17/12/26 23:03] (Jordan Reid) Cracked screen\n[18/12/26 09:10] (Sam) Battery swells too",
      }),
    ).toBe("Cracked screen\nBattery swells too");
  });
});

describe("the note journal", () => {
  it("appends stamped entries and leaves the journal alone for an empty one", () => {
    const one = appendStampedNote("", "Screen ordered", "", at);
    expect(one).toBe("[05/03/26 09:07:00] (Staff) Screen ordered");
    expect(appendStampedNote(one, "   ", "Ann", at)).toBe(one);
    const two = appendStampedNote(` ${one} `, "Fitted", "Ann", at);
    expect(two).toBe(`${one}\n[05/03/26 09:07:00] (Ann) Fitted`);
    expect(stampIfPlain("No sound", "Ann", at)).toBe("[05/03/26 09:07:00] (Ann) No sound");
    expect(stampIfPlain(two, "Ann", at)).toBe(two);
  });

  it("reads entries of the current and the older shapes", () => {
    const text = [
      "[05/03/26 09:07] (Ann) Fitted",
      "a second line of it",
      "",
      "[2024-03-05 14:30 - Bob] Called customer",
      "",
      "[06/03/2024 10:15 — Cara] Left a voicemail",
      "[06/03/2024 11:00 – Dev] Parts arrived",
      "",
      "05/03/2024 14:30:10 Sam: parts in",
      "12 March 2024 08:05 (Lee) Quoted",
      "plain remark",
    ].join("\n");
    expect(parseNoteEntries(text)).toEqual([
      { time: "05/03/26 09:07", author: "Ann", text: "Fitted\na second line of it", isTimestamped: true },
      { time: "05/03/24 14:30", author: "Bob", text: "Called customer", isTimestamped: true },
      { time: "06/03/24 10:15", author: "Cara", text: "Left a voicemail", isTimestamped: true },
      { time: "06/03/24 11:00", author: "Dev", text: "Parts arrived", isTimestamped: true },
      { time: "05/03/24 14:30", author: "Sam", text: "parts in", isTimestamped: true },
      { time: "12/03/24 08:05", author: "Lee", text: "Quoted", isTimestamped: true },
      { time: "", author: "", text: "plain remark", isTimestamped: false },
    ]);
    expect(parseNoteEntries("  ")).toEqual([]);
  });
});

describe("what a status change writes", () => {
  const staff = { id: "st1", name: "Ann" };

  it("stamps the change and writes who and when for ready, called and collected", () => {
    const ready = statusChangeFields(repair({ status: "in_repair" }), "ready", staff, { now: at });
    expect(ready).toEqual({
      status: "ready",
      updated_at: at.toISOString(),
      technician_notes: "[05/03/26 09:07:00] (Ann) Status changed from In Repair to Ready",
      ready_at: at.toISOString(),
      ready_by_staff_id: "st1",
      ready_by_staff_name: "Ann",
    });
    expect(statusChangeFields(repair({ status: "ready" }), "called", staff, { now: at })).toMatchObject({
      called_by_staff_id: "st1",
      called_by_staff_name: "Ann",
    });
    expect(statusChangeFields(repair({ status: "ready" }), "ready", staff)).toBeNull();
  });

  it("sets the warranty from the repair, else the shop, else 90 days, and fills ready-by only when empty", () => {
    const days = (fields: Partial<Repair>, settings?: Record<string, unknown>) => {
      const f = statusChangeFields(repair(fields), "collected", staff, { now: at, settings: settings })!;
      return (Date.parse(String(f.warranty_expiry)) - at.getTime()) / 86_400_000;
    };
    expect(days({ warranty_period_days: 30 }, { default_repair_warranty_days: 60 })).toBe(30);
    expect(days({}, { default_repair_warranty_days: 60 })).toBe(60);
    expect(days({})).toBe(90);
    const collected = statusChangeFields(repair({ status: "ready", ready_by_staff_name: "Bob" }), "collected", staff, { now: at })!;
    expect(collected).toMatchObject({ collected_at: at.toISOString(), collected_by_staff_name: "Ann" });
    expect(collected).not.toHaveProperty("ready_by_staff_name");
    expect(statusChangeFields(repair({ status: "ready" }), "collected", staff, { now: at })).toMatchObject({ ready_by_staff_name: "Ann" });
  });

  it.each([
    ["marked ready, then collected", { status: "in_repair" }, true, "10:00"],
    [
      "marked ready before its time was kept",
      { status: "ready", ready_by_staff_name: "Bob", updated_at: "2026-03-05T08:00:00.000Z" },
      false,
      "08:00",
    ],
    ["collected without being marked ready", { status: "in_repair" }, false, "12:00"],
  ])("keeps when a repair was ready once it is collected: %s", (_, start, markReady, readyAt) => {
    let row = repair(start as Partial<Repair>);
    if (markReady) row = { ...row, ...statusChangeFields(row, "ready", staff, { now: new Date("2026-03-05T10:00:00.000Z") }) } as Repair;
    row = { ...row, ...statusChangeFields(row, "collected", staff, { now: new Date("2026-03-05T12:00:00.000Z") }) } as Repair;
    expect(readyTime(row)).toBe(`2026-03-05T${readyAt}:00.000Z`);
    expect(row.collected_at).toBe("2026-03-05T12:00:00.000Z");
  });

  it("reads parts_ordered as Awaiting parts in the note, and lays extra fields over the change", () => {
    const f = statusChangeFields(
      repair({ status: "parts_ordered" }),
      "unrepairable",
      { id: null, name: null },
      {
        now: at,
        extra: { final_price: 0, custom_metadata: { balance_closed: true } },
      },
    );
    expect(f).toMatchObject({
      technician_notes: "[05/03/26 09:07:00] (Staff) Status changed from Awaiting parts to Unrepairable",
      final_price: 0,
      custom_metadata: { balance_closed: true },
    });
  });
});
