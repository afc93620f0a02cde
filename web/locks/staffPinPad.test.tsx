import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import bcrypt from "bcryptjs";
import { StaffPinPad } from "./StaffLockScreen";

describe("the staff PIN pad", () => {
  it.each([
    ["a PIN no member has", "9999", "Invalid PIN"],
    ["the member's PIN", "1234", "Ann Lee"],
  ])("says so after %s", async (_, pin, shown) => {
    const staff = [{ id: "s1", first_name: "Ann", last_name: "Lee", role: "sales", pin_code_hash: bcrypt.hashSync("1234", 4) }];
    const onUnlock = vi.fn();
    render(<StaffPinPad staff={staff} shopId="shop-a" onUnlock={onUnlock} />);
    for (const d of pin) act(() => void fireEvent.click(screen.getByRole("button", { name: d })));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent(shown));
    expect(onUnlock).toHaveBeenCalledTimes(pin === "1234" ? 1 : 0);
  });

  it("keeps saying a PIN was wrong after the entry clears, until the next key", async () => {
    const staff = [{ id: "s1", first_name: "Ann", last_name: "Lee", role: "sales", pin_code_hash: bcrypt.hashSync("1234", 4) }];
    render(<StaffPinPad staff={staff} shopId="shop-a" onUnlock={vi.fn()} />);
    const dots = () => screen.getByLabelText("PIN entered").querySelectorAll(".filled").length;
    for (const d of "9999") act(() => void fireEvent.click(screen.getByRole("button", { name: d })));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Invalid PIN"));
    await waitFor(() => expect(dots()).toBe(0));
    expect(screen.getByRole("status")).toHaveTextContent("Invalid PIN");
    act(() => void fireEvent.click(screen.getByRole("button", { name: "1" })));
    expect(screen.getByRole("status")).not.toHaveTextContent("Invalid PIN");
    expect(dots()).toBe(1);
  });
});
