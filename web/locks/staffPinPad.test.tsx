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
});
