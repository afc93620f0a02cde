import { fireEvent, render, screen } from "@testing-library/react";
import { PriceKeypad } from "./PriceKeypad";

describe("the price keypad dialog", () => {
  it("takes digits from the keys and the keyboard and confirms price, quantity, VAT basis and name", () => {
    const onConfirm = vi.fn();
    render(<PriceKeypad title="Screen repair" currencyCode="GBP" defaultPrice={20} onConfirm={onConfirm} onCancel={() => undefined} />);
    expect(screen.getByTestId("price-keypad-amount").textContent).toBe("£20.00");
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByLabelText("Backspace"));
    fireEvent.keyDown(document.body, { key: "5" });
    fireEvent.click(screen.getByText("00"));
    expect(screen.getByTestId("price-keypad-saving").textContent).toBe("−£15.00 (was £20.00)");
    fireEvent.click(screen.getByLabelText("More"));
    fireEvent.click(screen.getByLabelText("Price includes VAT", { exact: false }));
    fireEvent.change(screen.getByPlaceholderText(/^Name \(optional\) — /), { target: { value: "  Blue case " } });
    expect(screen.getByTestId("price-keypad-confirm").textContent).toBe("Add ×2");
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(onConfirm).toHaveBeenCalledWith({ price: 5, priceIncludesVat: false, quantity: 2, productName: "Blue case" });
  });

  it("asks before taking more than £10,000 for one line, and takes it when confirmed", () => {
    const onConfirm = vi.fn();
    render(<PriceKeypad title="Top-up" currencyCode="GBP" onConfirm={onConfirm} onCancel={() => undefined} />);
    for (const key of ["1", "2", "0", "0", "0", "00"]) fireEvent.click(screen.getByText(key));
    fireEvent.click(screen.getByTestId("price-keypad-confirm"));
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("£12,000.00 is more than £10,000.00 for one line");
    expect(screen.getByTestId("price-keypad-confirm")).toHaveTextContent("Confirm £12,000.00");
    fireEvent.click(screen.getByTestId("price-keypad-confirm"));
    expect(onConfirm).toHaveBeenCalledWith({ price: 12000, priceIncludesVat: true, quantity: 1 });
  });

  it("refuses a zero price unless zero is allowed", () => {
    const onConfirm = vi.fn();
    render(<PriceKeypad title="Labour" onConfirm={onConfirm} onCancel={() => undefined} />);
    expect((screen.getByTestId("price-keypad-confirm") as HTMLButtonElement).disabled).toBe(true);
  });
});
