import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { TerminalOverlayView } from "./CheckoutPanel";
import type { Checkout } from "./useCheckout";

function checkout(terminal: Checkout["terminal"]) {
  const c = { terminal, cancelOnTerminal: vi.fn(), closeTerminal: vi.fn(), switchToCash: vi.fn() };
  return c as typeof c & Checkout;
}

describe("terminal overlay", () => {
  it("a decline offers Try Again and Switch to Cash", () => {
    const c = checkout({ status: "declined", message: "Insufficient funds" });
    render(<TerminalOverlayView checkout={c} total="£12.34" />);
    expect(screen.getByRole("heading").textContent).toBe("Card Declined");
    expect(screen.getByText("Insufficient funds")).toBeTruthy();
    expect(screen.queryByText("£12.34")).toBeNull();
    fireEvent.click(screen.getByText("Switch to Cash"));
    fireEvent.click(screen.getByText("Try Again"));
    expect(c.switchToCash).toHaveBeenCalledOnce();
    expect(c.closeTerminal).toHaveBeenCalledOnce();
  });

  it("while waiting it shows the total and Cancel on Terminal only", () => {
    const c = checkout({ status: "waiting_for_card", message: "" });
    render(<TerminalOverlayView checkout={c} total="£12.34" />);
    expect(screen.getByText("Amount sent to terminal. Ask customer to insert or tap card.")).toBeTruthy();
    expect(screen.getByText("£12.34")).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Cancel on Terminal"]);
    fireEvent.click(screen.getByText("Cancel on Terminal"));
    expect(c.cancelOnTerminal).toHaveBeenCalledOnce();
  });
});
