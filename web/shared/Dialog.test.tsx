import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Dialog } from "./Dialog";

function Page() {
  const [open, setOpen] = useState<"one" | "two" | null>(null);
  return (
    <>
      <button type="button" onClick={() => setOpen("one")}>
        Open
      </button>
      {open && (
        <Dialog title="First" onClose={() => setOpen(null)}>
          <input aria-label="Amount" />
          <button type="button" onClick={() => setOpen("two")}>
            Next
          </button>
        </Dialog>
      )}
      {open === "two" && (
        <Dialog title="Second" onClose={() => setOpen("one")}>
          <button type="button">Inner</button>
        </Dialog>
      )}
    </>
  );
}

describe("the till's dialog", () => {
  it("takes focus when it opens, gives it back when it closes, and closes the top one on Escape", () => {
    render(<Page />);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByLabelText("Amount")).toHaveFocus();
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("button", { name: "Inner" })).toHaveFocus();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Second" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "First" })).toBeInTheDocument();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(opener).toHaveFocus();
  });
});
