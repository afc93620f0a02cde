import { fireEvent, render, screen } from "@testing-library/react";
import { makeTradeInLine } from "../sale/basket";
import { LAST_TRADE_IN_SELLER_KEY, TradeInDialog } from "./TradeInDialog";

const field = (label: string) => screen.getByLabelText(label, { exact: false }) as HTMLInputElement;

describe("the trade-in dialog", () => {
  afterEach(() => sessionStorage.clear());

  it("adds from an empty basket and goes on to the checkout, remembering the seller for the next trade-in", () => {
    const onAdd = vi.fn();
    const first = render(
      <TradeInDialog
        symbol="£"
        money={(n) => `£${n.toFixed(2)}`}
        basket={[]}
        description="Trade-in phone"
        onClose={() => undefined}
        onAdd={onAdd}
      />,
    );
    expect(screen.queryByText(/Use seller details/)).toBeNull();
    fireEvent.click(screen.getByText("Add & checkout"));
    expect(screen.getByText("Enter a valid trade-in amount.")).toBeTruthy();
    fireEvent.change(field("Amount paid / credit"), { target: { value: "50" } });
    fireEvent.change(screen.getByPlaceholderText("Email"), { target: { value: "sam@example" } });
    fireEvent.click(screen.getByText("Add & checkout"));
    expect(screen.getByText("Enter a valid email address, or leave it blank.")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Email"), { target: { value: "sam@example.com" } });
    fireEvent.change(screen.getByPlaceholderText("First name"), { target: { value: "Sam" } });
    fireEvent.click(screen.getByText("Add & checkout"));
    expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ name: "Trade-in phone", price: -50, line_kind: "trade_in" }), true);
    expect(JSON.parse(sessionStorage.getItem(LAST_TRADE_IN_SELLER_KEY)!)).toMatchObject({ first_name: "Sam", email: "sam@example.com" });
    first.unmount();

    // With lines in the basket there is no checkout button, and the latest trade-in's seller is offered first.
    const basket = [
      makeTradeInLine({ description: "Tablet", amount: 20, contact: { first_name: "Jo", last_name: "Reed", phone: "0700" }, now: 1 }),
    ];
    render(<TradeInDialog symbol="£" money={(n) => `£${n.toFixed(2)}`} basket={basket} onClose={() => undefined} onAdd={onAdd} />);
    expect(screen.queryByText("Add & checkout")).toBeNull();
    fireEvent.click(screen.getByText("Use seller details from Jo Reed"));
    expect((screen.getByPlaceholderText("Contact number") as HTMLInputElement).value).toBe("0700");
  });
});
