import { appendNote } from "./customerData";
import { customerNoteLines } from "./customerNotes";

describe("a customer's notes, entry by entry", () => {
  it.each([
    [
      "a one-line entry",
      "[16/12/26 09:30] (Sam Patel) Wants a call back",
      [{ kind: "entry", time: "16/12/26 09:30", author: "Sam Patel", text: "Wants a call back" }],
    ],
    [
      "a heading with its text on the next line",
      "[16 Dec 2026, 09:30 — Alex Morgan]\nPaid by card",
      [{ kind: "entry", time: "16 Dec 2026, 09:30", author: "Alex Morgan", text: "Paid by card" }],
    ],
    [
      "a bracketed time without an author: plain lines",
      "[16 Dec 2026, 09:30]\nLeft a message",
      [
        { kind: "plain", text: "[16 Dec 2026, 09:30]" },
        { kind: "plain", text: "Left a message" },
      ],
    ],
    [
      "a heading with nothing after it stays plain",
      "[16 Dec 2026, 09:30 — Alex]",
      [{ kind: "plain", text: "[16 Dec 2026, 09:30 — Alex]" }],
    ],
    [
      "plain lines and blank lines between entries",
      "Prefers e-mail\n\n[01/02/26 10:00] (Sam) See [[mail:m-1|the quote]]",
      [
        { kind: "plain", text: "Prefers e-mail" },
        { kind: "entry", time: "01/02/26 10:00", author: "Sam", text: "See the quote" },
      ],
    ],
    ["no notes", null, []],
  ])("%s", (_label, notes, expected) => {
    expect(customerNoteLines(notes)).toEqual(expected);
  });

  it("reads back what adding a note writes, with and without a staff member", () => {
    const at = new Date(2026, 11, 16, 9, 5);
    const both = appendNote(appendNote("", "First", "Sam", at), "Second", null, at);
    expect(customerNoteLines(both).map((l) => [l.kind, l.text])).toEqual([
      ["entry", "First"],
      ["plain", expect.stringMatching(/^\[16 Dec 2026, 09:05\]$/)],
      ["plain", "Second"],
    ]);
  });
});
