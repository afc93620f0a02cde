import "fake-indexeddb/auto";
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { db, seedTable } from "../data/testing/storage";
import { listsSettled } from "../shared/testing/settled";
import { IntakeForm } from "./IntakeForm";
import type { Repair } from "./repairRecord";

// A safety net on a busy machine; every wait ends as soon as its condition holds.
configure({ asyncUtilTimeout: 20_000 });

const SHOP = "5e3d0000-0000-4000-8000-00000000ab01";
const JO = "5e3d0000-0000-4000-8000-00000000ab02";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await seedTable("customers").put({
    id: JO,
    shop_id: SHOP,
    first_name: "Jo",
    last_name: "Bloggs",
    name: "Jo Bloggs",
    mobile: "07700900555",
    email: "jo@x.test",
  });
});
afterEach(() => vi.restoreAllMocks());

async function mount(staff = { id: "st1", name: "Ann" }, repairs: Repair[] = []) {
  const saved = vi.fn();
  const show = vi.fn();
  render(
    <IntakeForm
      shopId={SHOP}
      settings={null}
      staff={staff}
      repairs={repairs}
      editing={null}
      draft={null}
      autoSave={() => undefined}
      deleteDraft={async () => true}
      onSaved={saved}
      onClose={() => undefined}
      show={show}
    />,
  );
  await listsSettled();
  return { form: screen.getByRole("dialog", { name: "New Repair Intake" }), saved, show };
}

describe("the intake form's customer", () => {
  it("does not link a customer found by mobile under another surname, and Different person keeps them apart on save", async () => {
    const { form, saved } = await mount();
    const field = (label: string) => within(form).getByLabelText(label);
    fireEvent.change(field("First name"), { target: { value: "Jo" } });
    fireEvent.change(field("Last name"), { target: { value: "Smith" } });
    fireEvent.change(field("Mobile"), { target: { value: "07700900555" } });
    await within(form).findByText("Existing Customer Found");
    expect(within(form).getByText(/Contact matches but the name is different/)).toBeInTheDocument();

    fireEvent.click(within(form).getByRole("button", { name: "Different person" }));
    await waitFor(() => expect(within(form).queryByText("Existing Customer Found")).toBeNull());

    fireEvent.change(field("Make"), { target: { value: "Apple" } });
    fireEvent.change(field("Model"), { target: { value: "iPhone 13" } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(saved).toHaveBeenCalled());
    await listsSettled();
    const repair = saved.mock.calls[0][0] as Repair;
    expect(repair.customer_id).not.toBe(JO);
    expect(await db.customers.count()).toBe(2);
  });

  it("fills the form from a customer searched for by name, who then owns the repair", async () => {
    const { form, saved } = await mount();
    fireEvent.click(within(form).getByRole("button", { name: "Yes — Search Existing" }));
    fireEvent.change(within(form).getByLabelText("Search customers"), { target: { value: "bloggs" } });
    fireEvent.click(await within(form).findByRole("button", { name: /Jo Bloggs/ }));
    await waitFor(() => expect(within(form).getByLabelText("Mobile")).toHaveValue("07700900555"));
    expect(within(form).getByLabelText("Email")).toHaveValue("jo@x.test");
    fireEvent.change(within(form).getByLabelText("Make"), { target: { value: "Apple" } });
    fireEvent.change(within(form).getByLabelText("Model"), { target: { value: "iPhone 13" } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(saved).toHaveBeenCalled());
    await listsSettled();
    expect((saved.mock.calls[0][0] as Repair).customer_id).toBe(JO);
    expect(await db.customers.get(JO)).toMatchObject({ repair_count: 1 });
  });

  it("takes stock found by the quick search as repair work, and the quote follows the work's total", async () => {
    await seedTable("inventory").put({
      id: "5e3d0000-0000-4000-8000-00000000ab20",
      shop_id: SHOP,
      item_name: "Screen assembly",
      barcode: "SCR-1",
      category: "Parts",
      cost_price: 10,
      retail_price: 40,
      stock_level: 2,
    });
    const { form } = await mount();
    fireEvent.change(within(form).getByLabelText("Quick item search"), { target: { value: "screen assem" } });
    fireEvent.click(await within(form).findByRole("button", { name: /Screen assembly/ }));
    await waitFor(() => expect(within(form).getByLabelText("Repair quote")).toHaveValue("40"));
    fireEvent.click(within(form).getByRole("button", { name: "More Screen assembly" }));
    await waitFor(() => expect(within(form).getByLabelText("Repair quote")).toHaveValue("80"));
    expect(within(form).getByText("Combined: £80.00")).toBeInTheDocument();
  });

  it("asks for the staff PIN before repair items can be added", async () => {
    // A staff member with no id or name, which the type does not allow and the form must still handle.
    const { form, show } = await mount({ id: null, name: null } as never);
    fireEvent.click(within(form).getByRole("button", { name: "Add repair work / parts" }));
    expect(show).toHaveBeenCalledWith("Enter your staff PIN first to add repair items.", "error", 4000);
    expect(screen.queryByTestId("item-picker")).toBeNull();
  });

  it("after saving an edited repair with Save & add another device, books the next device in its batch and leaves the edited one alone", async () => {
    const stored = {
      id: "5e3d0000-0000-4000-8000-00000000ab10",
      shop_id: SHOP,
      ticket_number: "TKT-260301-ab10",
      customer_first_name: "Jo",
      customer_last_name: "Bloggs",
      device_make: "Apple",
      device_model: "iPhone 13",
      colour: "Black",
      status: "intake",
      staff_member: "Ann",
      _syncStatus: "synced",
    } as Repair;
    await seedTable("repairs").put(stored);
    function Page() {
      const [repairs, setRepairs] = useState<Repair[]>([stored]);
      return (
        <IntakeForm
          shopId={SHOP}
          settings={null}
          staff={{ id: "st1", name: "Ann" }}
          repairs={repairs}
          editing={stored}
          draft={null}
          autoSave={() => undefined}
          deleteDraft={async () => true}
          onSaved={(r) => setRepairs((list) => [r, ...list.filter((x) => x.id !== r.id)])}
          onClose={() => undefined}
          show={() => undefined}
        />
      );
    }
    render(<Page />);
    const edit = screen.getByRole("dialog", { name: "Edit Repair" });
    fireEvent.change(within(edit).getByLabelText("Colour"), { target: { value: "Red" } });
    fireEvent.click(within(edit).getByRole("button", { name: "Save & add another device" }));
    const next = await screen.findByRole("dialog", { name: "New Repair Intake" });
    await within(next).findByText("Devices in this intake (1)");
    expect(within(next).getByLabelText("First name")).toHaveValue("Jo");
    fireEvent.change(within(next).getByLabelText("Make"), { target: { value: "Samsung" } });
    fireEvent.change(within(next).getByLabelText("Model"), { target: { value: "Galaxy S22" } });
    fireEvent.click(within(next).getByRole("button", { name: "Save & finish intake" }));
    await within(next).findByText("Devices in this intake (2)");
    await listsSettled();
    const rows = await db.repairs.toArray();
    const first = rows.find((r) => r.id === stored.id);
    const second = rows.find((r) => r.id !== stored.id);
    expect(first).toMatchObject({ device_model: "iPhone 13", colour: "Red", intake_batch_index: 0 });
    expect(second).toMatchObject({
      device_make: "Samsung",
      device_model: "Galaxy S22",
      intake_batch_id: first?.intake_batch_id,
      intake_batch_index: 1,
    });
    // Each device's Ticket button opens that device's own ticket; closing it leaves the form as it was.
    const galaxy = within(next)
      .getByText(/Device 2: Samsung Galaxy S22/)
      .closest("li") as HTMLElement;
    fireEvent.click(within(galaxy).getByRole("button", { name: "Ticket" }));
    const preview = await screen.findByRole("dialog", { name: "Print preview" });
    await waitFor(() => expect(within(preview).getByTestId("print-preview-frame").getAttribute("srcdoc")).toContain("Galaxy S22"));
    expect(within(preview).getByTestId("print-preview-frame").getAttribute("srcdoc")).not.toContain("iPhone 13");
    fireEvent.click(within(preview).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Print preview" })).toBeNull());
    // A saved device of the batch opens again for editing from the list.
    fireEvent.click(within(next).getAllByRole("button", { name: "Edit" })[0]);
    const again = await screen.findByRole("dialog", { name: "Edit Repair" });
    expect(within(again).getByLabelText("Model")).toHaveValue("iPhone 13");
    expect(within(again).getByLabelText("Colour")).toHaveValue("Red");
  });
});

describe("the intake's device pickers", () => {
  const booked = (id: string, device_make: string, device_model = "", colour: string | null = null) =>
    ({ id, shop_id: SHOP, device_make, device_model, colour, status: "intake" }) as Repair;

  it("takes Enter in the make box as picking the make, never as saving the intake", async () => {
    const { form, saved } = await mount();
    const make = within(form).getByRole("combobox", { name: "Make" });
    fireEvent.focus(make);
    fireEvent.change(make, { target: { value: "Appl" } });
    const choices = () => within(within(form).getByRole("listbox", { name: "Suggestions" })).getAllByRole("option");
    expect(choices().map((o) => o.textContent)).toEqual(["Apple"]);
    fireEvent.keyDown(make, { key: "Enter" });
    expect(make).toHaveValue("Appl");
    // Still the form, nothing saved: the model is yet to come.
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(saved).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "New Repair Intake" })).toBeInTheDocument();

    // The model picker lists the make's models by alias; Enter takes the highlighted one.
    const model = within(form).getByRole("combobox", { name: "Model" });
    fireEvent.focus(model);
    fireEvent.change(model, { target: { value: "13pro" } });
    fireEvent.keyDown(model, { key: "ArrowDown" });
    fireEvent.keyDown(model, { key: "Enter" });
    expect(model).toHaveValue("iPhone 13 Pro Max");
    expect(saved).not.toHaveBeenCalled();
  });

  it("lists the shop's most used makes first and reads a picked make's model as that make's", async () => {
    const repairs = [booked("a", "Samsung", "Galaxy S22"), booked("b", "galaxy", "s22"), booked("c", "Google", "Pixel 7")];
    const { form } = await mount(undefined, repairs);
    const model = within(form).getByRole("combobox", { name: "Model" });
    fireEvent.change(model, { target: { value: "s23 ultra" } });
    const make = within(form).getByRole("combobox", { name: "Make" });
    fireEvent.focus(make);
    const list = within(form).getByRole("listbox", { name: "Suggestions" });
    expect(list.textContent?.startsWith("Most usedSamsungGoogleAll makesAppleCAT")).toBe(true);
    fireEvent.mouseDown(within(list).getByRole("option", { name: "Samsung" }));
    expect(make).toHaveValue("Samsung");
    expect(model).toHaveValue("Galaxy S23 Ultra");
  });

  it("makes a new make's full name the shop's spelling when the list holds it spelled otherwise, on every stored repair", async () => {
    const stored = booked("5e3d0000-0000-4000-8000-00000000ab10", "OnePlus", "12");
    await seedTable("repairs").put({ ...stored, _syncStatus: "synced", _localOnly: false });
    const { form } = await mount(undefined, [stored]);
    fireEvent.click(within(form).getByRole("button", { name: "+ New make" }));
    fireEvent.change(within(form).getByLabelText("Full name"), { target: { value: "Oneplus" } });
    fireEvent.click(within(form).getByRole("button", { name: "Add" }));
    await waitFor(() => expect(within(form).getByRole("combobox", { name: "Make" })).toHaveValue("Oneplus"));
    await waitFor(async () => expect(await db.repairs.get(stored.id)).toMatchObject({ device_make: "Oneplus", _syncStatus: "pending" }));
    expect(await db.syncQueue.where("recordId").equals(stored.id).count()).toBe(1);
    expect(JSON.parse(localStorage.getItem(`halvorine-device-display-${SHOP}`) ?? "{}")).toMatchObject({ makes: { oneplus: "Oneplus" } });

    // A name the list does not hold is offered on this form.
    fireEvent.click(within(form).getByRole("button", { name: "+ New make" }));
    fireEvent.change(within(form).getByLabelText("Full name"), { target: { value: "Ace  Phones" } });
    fireEvent.keyDown(within(form).getByLabelText("Full name"), { key: "Enter" });
    const make = within(form).getByRole("combobox", { name: "Make" });
    expect(make).toHaveValue("Ace Phones");
    fireEvent.focus(make);
    fireEvent.change(make, { target: { value: "ace" } });
    const list = within(form).getByRole("listbox", { name: "Suggestions" });
    expect(
      within(list)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["Ace Phones"]);
  });

  it("takes one colour or two, says when nothing matches, and clears", async () => {
    const { form } = await mount(undefined, [booked("a", "Apple", "", "Teal Green")]);
    const colour = within(form).getByRole("combobox", { name: "Colour" });
    fireEvent.focus(colour);
    expect(
      within(form).getByRole("listbox", { name: "Suggestions" }).textContent?.startsWith("Most usedTeal GreenAll coloursAura Glow"),
    ).toBe(true);
    fireEvent.change(colour, { target: { value: "sea foam" } });
    expect(within(form).getByText("No match. Press Enter to use “sea foam”.")).toBeInTheDocument();
    fireEvent.keyDown(colour, { key: "Enter" });
    expect(colour).toHaveValue("Sea Foam");

    fireEvent.click(within(form).getByRole("radio", { name: "Two colours" }));
    const first = within(form).getByRole("combobox", { name: "First colour" });
    const second = within(form).getByRole("combobox", { name: "Second colour" });
    expect(first).toHaveValue("Sea Foam");
    fireEvent.focus(second);
    fireEvent.change(second, { target: { value: "blk" } });
    fireEvent.keyDown(second, { key: "Enter" });
    expect(second).toHaveValue("Black");
    fireEvent.click(within(form).getByRole("button", { name: "Clear" }));
    expect(first).toHaveValue("");
    expect(second).toHaveValue("");
  });
});
