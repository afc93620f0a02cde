import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { readMoneyText } from "./money";
import { MoneyInput } from "./MoneyInput";

function Field(props: { onValue: (v: number | null) => void }) {
  const [text, setText] = useState("");
  return (
    <MoneyInput
      testId="amount"
      text={text}
      onText={(t) => {
        setText(t);
        const read = readMoneyText(t);
        props.onValue(read.ok ? read.value : null);
      }}
    />
  );
}

function field() {
  const onValue = vi.fn();
  render(<Field onValue={onValue} />);
  const type = (text: string) => fireEvent.change(screen.getByTestId("amount"), { target: { value: text } });
  return { onValue, type };
}

describe("money fields at the till", () => {
  it.each([
    ["12,50", 12.5],
    ["0.5", 0.5],
  ])("take %j as %s", (text, value) => {
    const { onValue, type } = field();
    type(text);
    expect(onValue).toHaveBeenLastCalledWith(value);
    expect(screen.queryByTestId("amount-error")).toBeNull();
  });

  it.each(["1e9", "-5", "12.5.6", "0.005"])("keep %j as typed and say why", (text) => {
    const { onValue, type } = field();
    type(text);
    expect(screen.getByTestId("amount")).toHaveValue(text);
    expect(screen.getByTestId("amount-error")).toBeInTheDocument();
    expect(onValue).toHaveBeenLastCalledWith(null);
  });

  it("selects the amount when focus moves into it, so that typing replaces it", () => {
    render(<MoneyInput testId="amount" text="12.50" onText={() => undefined} />);
    const input = screen.getByTestId("amount") as HTMLInputElement;
    fireEvent.focus(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
  });
});
