import { fireEvent, render, screen } from "@testing-library/react";
import { MoneyInput } from "./MoneyInput";
import { PriceDialog } from "./tiles/PriceDialog";

const money = (n: number) => `£${n.toLocaleString("en-GB", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

function priceDialog() {
  const onConfirm = vi.fn();
  render(<PriceDialog name="Top-up" money={money} onClose={() => undefined} onConfirm={onConfirm} />);
  const type = (text: string) => fireEvent.change(screen.getByTestId("till-price-input"), { target: { value: text } });
  return { onConfirm, type, add: () => fireEvent.click(screen.getByTestId("till-price-confirm")) };
}

describe("money fields at the till", () => {
  it.each([
    ["12,50", 12.5],
    ["0.5", 0.5],
  ])("take %j as %s", (text, value) => {
    const { onConfirm, type, add } = priceDialog();
    type(text);
    expect(screen.getByTestId("till-price-confirm")).toHaveTextContent(money(value));
    add();
    expect(onConfirm).toHaveBeenCalledWith(value);
  });

  it.each(["1e9", "-5", "12.5.6", "0.005"])("keep %j as typed, say why, and add nothing", (text) => {
    const { onConfirm, type, add } = priceDialog();
    type(text);
    expect(screen.getByTestId("till-price-input")).toHaveValue(text);
    expect(screen.getByTestId("till-price-input-error")).toBeInTheDocument();
    expect(screen.getByTestId("till-price-confirm")).toBeDisabled();
    add();
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("asks before taking more than £10,000 for one line, and takes it when confirmed", () => {
    const { onConfirm, type, add } = priceDialog();
    type("12000");
    add();
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("£12,000.00 is more than £10,000.00 for one line");
    expect(screen.getByTestId("till-price-confirm")).toHaveTextContent("Confirm £12,000.00");
    add();
    expect(onConfirm).toHaveBeenCalledWith(12000);
  });

  it("selects the amount when focus moves into it, so that typing replaces it", () => {
    render(<MoneyInput testId="amount" text="12.50" onText={() => undefined} />);
    const input = screen.getByTestId("amount") as HTMLInputElement;
    fireEvent.focus(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
  });
});
