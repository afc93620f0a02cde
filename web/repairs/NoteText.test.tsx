import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";

vi.mock("../data/mailbox", () => ({
  getStoredMail: vi.fn(async (_shop: string, id: string) => {
    if (id === "dead-beef") throw new Error("That email copy is not on this device.");
    return {
      id,
      subject: "Your ticket",
      to_addresses: ["a@example.com"],
      html: '<p>Hi</p><img src=x onerror="alert(1)"><script>x()</script>',
      created_at: "",
    };
  }),
}));

import { NoteText, noteParts } from "./NoteText";

describe("note links to sent e-mails", () => {
  it("splits a note into its text and its links", () => {
    expect(noteParts("Emailed a@b.c — Hi. [[mail:0a1b-2c|View email]] done")).toEqual([
      "Emailed a@b.c — Hi. ",
      { id: "0a1b-2c", label: "View email" },
      " done",
    ]);
    expect(noteParts("[[mail:not hex|x]] stays")).toEqual(["[[mail:not hex|x]] stays"]);
  });

  it("opens the stored copy cleaned of scripts, and says so when it cannot be read", async () => {
    render(<NoteText text="Emailed. [[mail:0a1b|View email]] [[mail:dead-beef|Gone]]" shopId="s1" />);
    fireEvent.click(screen.getByRole("button", { name: "View email" }));
    const frame = (await screen.findByTitle("Email")) as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).not.toMatch(/onerror|<script/);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Gone" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("That email copy is not on this device.");
  });
});
