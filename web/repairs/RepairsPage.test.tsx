import "fake-indexeddb/auto";
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { db, seedTable } from "../data/testing/storage";
import { scanBurst as scan } from "../shared/testing/scanBurst";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { CurrentStaffProvider, storeCurrentStaff } from "../auth/currentStaff";
import { RepairsPage } from "./RepairsPage";
import { hashRefundPin } from "../transactions/refundPin";
import { keepIntake, keptIntake } from "./intakeSession";

// A safety net on a busy machine; every wait ends as soon as its condition holds.
configure({ asyncUtilTimeout: 20_000 });

const SHOP = "5e3d0000-0000-4000-8000-00000000aa01";
vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: SHOP } }) }));
// The shop's settings, as a test sets them (none by default).
const shopSettings: { value: Record<string, unknown> | null } = { value: null };
vi.mock("../settings/SettingsProvider", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../settings/SettingsProvider")>();
  return { ...actual, useSettings: () => ({ ...actual.useSettings(), settings: shopSettings.value ?? actual.useSettings().settings }) };
});

const repair = (n: number, fields: Record<string, unknown>) => ({
  id: `5e3d000${n}-0000-4000-8000-000000000000`,
  shop_id: SHOP,
  ticket_number: `TKT-26030${n}-5e3d`,
  created_at: `2026-03-0${n}T10:00:00`,
  _syncStatus: "synced" as const,
  ...fields,
});

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await db.open();
  await Promise.all(db.tables.map((t) => t.clear()));
  await db.repairs.bulkPut([
    repair(1, {
      customer_first_name: "Jane",
      customer_last_name: "Doe",
      device_make: "Apple",
      device_model: "iPhone 13",
      status: "parts_ordered",
      quoted_price: 80,
    }),
    repair(2, {
      customer_first_name: "Sam",
      customer_last_name: "Lee",
      device_make: "Samsung",
      device_model: "Galaxy S22",
      status: "ready",
      colour: "navy blue",
    }),
    repair(3, { customer_first_name: "Mo", customer_last_name: "Khan", device_make: "Apple", device_model: "iPad", status: "intake" }),
  ]);
});
afterEach(() => {
  vi.restoreAllMocks();
  shopSettings.value = null;
  sessionStorage.clear();
});

function Where({ id = "where" }: { id?: string }) {
  const at = useLocation();
  return <p data-testid={id}>{at.pathname + at.search}</p>;
}
const renderPage = (address = "/repairs") =>
  render(
    <MemoryRouter initialEntries={[address]}>
      <Routes>
        <Route
          path="/repairs"
          element={
            <>
              <RepairsPage />
              <Where id="here" />
            </>
          }
        />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );

/** The page with a signed-in staff member of this role. */
function renderAsStaff(role: string) {
  storeCurrentStaff({ id: "st1", name: "Ann", role });
  return render(
    <CurrentStaffProvider>
      <MemoryRouter initialEntries={["/repairs"]}>
        <RepairsPage />
      </MemoryRouter>
    </CurrentStaffProvider>,
  );
}

const shownTickets = () => screen.queryAllByTestId("repair-row").map((row) => within(row).getAllByRole("cell")[0].textContent?.trim());

// Rendering the whole page is slow on a busy machine: a generous safety net, never a speed check.
describe("the repairs page", { timeout: 30_000 }, () => {
  it("lists the shop's repairs newest first and narrows them by search and status", async () => {
    renderPage();
    await waitFor(() => expect(shownTickets()).toEqual(["260303-5e3d", "260302-5e3d", "260301-5e3d"]));
    expect(screen.getByText("Repairs (3)")).toBeInTheDocument();
    // The stored colour was tidied to its one spelling when the page opened.
    await waitFor(() => expect(screen.getByText("Dark Blue")).toBeInTheDocument());

    fireEvent.change(screen.getByPlaceholderText("Search by name, mobile, IMEI, model, ticket number..."), { target: { value: "apple" } });
    await waitFor(() => expect(shownTickets()).toEqual(["260303-5e3d", "260301-5e3d"]));
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "awaiting_parts" } });
    await waitFor(() => expect(shownTickets()).toEqual(["260301-5e3d"]));
  });

  it("narrows the list by a column's values and says when nothing matches", async () => {
    renderPage();
    await waitFor(() => expect(shownTickets()).toHaveLength(3));
    fireEvent.click(screen.getByLabelText("Filter Make"));
    fireEvent.click(await screen.findByRole("checkbox", { name: "Samsung" }));
    await waitFor(() => expect(shownTickets()).toEqual(["260302-5e3d"]));
    fireEvent.click(screen.getByRole("checkbox", { name: "Samsung" }));
    fireEvent.change(screen.getByPlaceholderText(/Search by name/), { target: { value: "nobody" } });
    expect(await screen.findByText("No repairs found.")).toBeInTheDocument();
  });

  it("lists the shop's drafts and cleans away the one that was booked in", async () => {
    const draft = (id: string, data: Record<string, unknown>) => ({
      id,
      shop_id: SHOP,
      user_name: "Ann",
      draft_data: data,
      created_at: "2026-03-01T12:00:00",
      updated_at: "2026-03-01T12:00:00",
    });
    await db.repairDrafts.bulkPut([
      draft("d1", { customer_first_name: "Jane", customer_last_name: "Doe", device_make: "Apple", device_model: "iPhone 13" }),
      draft("d2", { customer_first_name: "Ola", customer_last_name: "Berg", device_make: "Nokia" }),
    ]);
    renderPage();
    expect(await screen.findByText("Draft Repairs (1)")).toBeInTheDocument();
    expect(screen.getByText(/Started by Ann/)).toBeInTheDocument();
    expect(await db.repairDrafts.get("d1")).toBeUndefined();
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(screen.queryByText("Draft Repairs (1)")).toBeNull();
  });

  it("offline, the row's Ready says why it cannot and changes nothing here", async () => {
    renderPage();
    const row = await waitFor(() => screen.getAllByTestId("repair-row")[0]);
    fireEvent.click(within(row).getByRole("button", { name: "Ready" }));
    expect(await screen.findByRole("status")).toHaveTextContent("You are offline.");
    expect(await db.repairs.get("5e3d0003-0000-4000-8000-000000000000")).toMatchObject({ status: "intake", _syncStatus: "synced" });
    expect(await db.syncQueue.where("recordId").equals("5e3d0003-0000-4000-8000-000000000000").count()).toBe(0);
  });

  it("offline, says how many repairs wait to sync and what a retry achieved", async () => {
    await db.repairs.update("5e3d0001-0000-4000-8000-000000000000", { _syncStatus: "pending" });
    renderPage();
    const banner = await screen.findByRole("alert");
    expect(banner).toHaveTextContent("Offline — 1 repair waiting to sync");
    expect(banner).toHaveTextContent("Data is safe on this device. Sync will resume automatically when the connection returns.");
    fireEvent.click(within(banner).getByRole("button", { name: "Retry sync now" }));
    expect(await screen.findByText("1 repair(s) still waiting to sync. Check you are signed in and online.")).toBeInTheDocument();
  });

  it("asks about the balance before collecting, stamps the change and sets the warranty; a note is added stamped", async () => {
    const id = "5e3d0002-0000-4000-8000-000000000000";
    await db.repairs.update(id, { quoted_price: 12, warranty_period_days: 30 });
    renderPage();
    fireEvent.click(await screen.findByText("Sam Lee"));
    const detail = await screen.findByRole("complementary", { name: "Repair #260302-5e3d" });
    expect(within(detail).getByTestId("repair-payment-state")).toHaveTextContent("Unpaid · Outstanding £12.00");

    fireEvent.change(within(detail).getByLabelText("Repair status"), { target: { value: "collected" } });
    const question = await screen.findByRole("dialog", { name: "Balance still due" });
    expect(question).toHaveTextContent("Ticket 260302-5e3d has £12.00 outstanding. Take payment now, or leave the balance due.");
    fireEvent.click(within(question).getByRole("button", { name: "Leave balance due" }));
    expect(await screen.findByText("Status changed to Collected.")).toBeInTheDocument();
    const stored = await act(() => db.repairs.get(id));
    expect(stored).toMatchObject({ status: "collected", _syncStatus: "pending" });
    expect(String(stored?.technician_notes)).toMatch(/\] \(Staff\) Status changed from Ready to Collected$/);
    expect(Date.parse(String(stored?.warranty_expiry)) - Date.parse(String(stored?.collected_at))).toBe(30 * 86_400_000);

    fireEvent.change(within(detail).getByPlaceholderText("Add a quick note..."), { target: { value: "Screen fitted" } });
    fireEvent.keyDown(within(detail).getByPlaceholderText("Add a quick note..."), { key: "Enter" });
    expect(await screen.findByText("Note added.")).toBeInTheDocument();
    expect(String((await act(() => db.repairs.get(id)))?.technician_notes)).toMatch(/\(Staff\) Screen fitted$/);

    fireEvent.click(within(detail).getByRole("button", { name: "Take full payment of £12.00" }));
    expect(await screen.findByTestId("where")).toHaveTextContent(
      `/pos?repair_ids=${id}&repair_ticket=TKT-260302-5e3d&repair_payment=balance`,
    );
  });

  it("books a device in from New Intake, in its one spelling, and offers the payment", async () => {
    const { unmount } = renderPage();
    fireEvent.click(await screen.findByRole("button", { name: "New Intake" }));
    const form = await screen.findByRole("dialog", { name: "New Repair Intake" });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Please enter a first name or surname.")).toBeInTheDocument();
    unmount();

    renderAsStaff("admin");
    fireEvent.click(await screen.findByRole("button", { name: "New Intake" }));
    const intake = await screen.findByRole("dialog", { name: "New Repair Intake" });
    const field = (label: string) => within(intake).getByLabelText(label);
    fireEvent.change(field("First name"), { target: { value: "ola" } });
    fireEvent.change(field("Make"), { target: { value: "galaxy" } });
    fireEvent.change(field("Model"), { target: { value: "s22 ultra" } });
    fireEvent.change(field("Device lock"), { target: { value: "pin" } });
    fireEvent.change(field("PIN"), { target: { value: "2580" } });
    fireEvent.change(field("Repair quote"), { target: { value: "45" } });
    fireEvent.click(within(intake).getByRole("button", { name: "Save" }));
    const options = await screen.findByRole("dialog", { name: "Payment options" });
    expect(options).toHaveTextContent("Balance due: £45.00");
    const saved = (await db.repairs.toArray()).find((r) => r.customer_first_name === "Ola");
    expect(saved).toMatchObject({
      device_make: "Samsung",
      device_model: "Galaxy S22 Ultra",
      lock_type: "pin",
      pin: "2580",
      quoted_price: 45,
      staff_member: "Ann",
      status: "intake",
    });
    fireEvent.click(within(options).getByRole("button", { name: "No payment now — continue to ticket" }));
    // Then the ticket, then the shop copy; skipping both ends the intake.
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Repair saved" })).getByRole("button", { name: "No ticket" }));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Print shop copy?" })).getByRole("button", { name: "Skip" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    sessionStorage.clear();
    localStorage.clear();
  });

  // Every way out of a new intake's payment choice; the till's part is its mark on the hand-off.
  it.each([
    ["no payment now", "No payment now — continue to ticket", null],
    ["full payment at the till", "Take full payment of £45.00", "/pos?repair_ids="],
    ["a deposit at the till", "Take deposit in POS", "/pos?repair_ids="],
  ])("after %s, the saved intake is never shown again as a form to save", async (_road, choice, tillAddress) => {
    storeCurrentStaff({ id: "st1", name: "Ann", role: "admin" });
    const page = () =>
      render(
        <CurrentStaffProvider>
          <MemoryRouter initialEntries={["/repairs"]}>
            <Routes>
              <Route path="/repairs" element={<RepairsPage />} />
              <Route path="*" element={<Where />} />
            </Routes>
          </MemoryRouter>
        </CurrentStaffProvider>,
      );
    const first = page();
    fireEvent.click(await screen.findByRole("button", { name: "New Intake" }));
    const intake = await screen.findByRole("dialog", { name: "New Repair Intake" });
    fireEvent.change(within(intake).getByLabelText("First name"), { target: { value: "Ola" } });
    fireEvent.change(within(intake).getByLabelText("Make"), { target: { value: "galaxy" } });
    fireEvent.change(within(intake).getByLabelText("Model"), { target: { value: "s22" } });
    fireEvent.change(within(intake).getByLabelText("Repair quote"), { target: { value: "45" } });
    // The open form is kept over a lock, as it is every few seconds.
    await waitFor(() => expect(keptIntake()?.form.customer_first_name).toBe("Ola"));
    fireEvent.click(within(intake).getByRole("button", { name: "Save" }));
    const options = await screen.findByRole("dialog", { name: "Payment options" });
    const saved = (await db.repairs.toArray()).find((r) => r.customer_first_name === "Ola")!;
    fireEvent.click(within(options).getByRole("button", { name: choice }));
    if (choice === "Take deposit in POS") {
      const keypad = await screen.findByRole("dialog", { name: "Deposit amount" });
      for (const key of ["2", "0", "0", "0"]) fireEvent.keyDown(window, { key });
      fireEvent.click(within(keypad).getByRole("button", { name: "POS" }));
    }
    if (tillAddress) {
      expect(await screen.findByTestId("where")).toHaveTextContent(tillAddress);
      first.unmount();
      // The till took the payment and hands back to the repairs page.
      const handoff = JSON.parse(sessionStorage.getItem("halvorine-repair-intake-after-payment")!);
      sessionStorage.setItem("halvorine-repair-intake-after-payment", JSON.stringify({ ...handoff, paymentDone: true }));
      page();
    }
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Repair saved" })).getByRole("button", { name: "No ticket" }));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Print shop copy?" })).getByRole("button", { name: "Skip" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(keptIntake()).toBeNull();
    expect(sessionStorage.getItem(`halvorine-open-intake-${SHOP}`)).toBeNull();
    cleanup();

    // Even what a last tick of the open form may have left, or a reload in between, is not shown again.
    keepIntake({ formOpen: true, editId: null, draftId: saved.id, form: { customer_first_name: "Ola" } });
    page();
    await screen.findByText("Ola");
    await waitFor(() => expect(keptIntake()).toBeNull());
    expect(screen.queryByRole("dialog", { name: "New Repair Intake" })).toBeNull();
  });

  it("reopens an intake form kept over a screen lock, and never a kept edit of a repair that is gone", async () => {
    keepIntake({ formOpen: true, editId: null, draftId: null, form: { customer_first_name: "Priya", pin: "2580" } });
    const { unmount } = renderPage();
    const form = await screen.findByRole("dialog", { name: "New Repair Intake" });
    expect(within(form).getByLabelText("First name")).toHaveValue("Priya");
    // The device PIN was masked when kept: it is asked for again.
    expect(JSON.stringify(sessionStorage)).not.toContain("2580");
    unmount();

    keepIntake({ formOpen: true, editId: "5e3d0009-0000-4000-8000-000000000000", draftId: null, form: { customer_first_name: "Gone" } });
    renderPage();
    await screen.findByText("Jane Doe");
    // The kept edit is dropped once the page has read that the repair is gone, which may be after the list shows.
    await waitFor(() => expect(keptIntake()).toBeNull());
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("deletes a repair only for the roles the shop allows, and remembers it is gone", async () => {
    const id = "5e3d0003-0000-4000-8000-000000000000";
    const sales = renderAsStaff("sales");
    fireEvent.click(await screen.findByText("Mo Khan"));
    fireEvent.click(within(await screen.findByRole("complementary")).getByRole("button", { name: "Delete" }));
    expect(
      await screen.findByText("A manager PIN is needed to delete this repair. A director can turn on the return PIN in Settings."),
    ).toBeInTheDocument();
    sales.unmount();

    renderAsStaff("director");
    fireEvent.click(await screen.findByText("Mo Khan"));
    fireEvent.click(within(await screen.findByRole("complementary")).getByRole("button", { name: "Delete" }));
    const confirm = await screen.findByRole("dialog", { name: "Delete Repair?" });
    expect(confirm).toHaveTextContent(
      "You are about to permanently delete repair #TKT-260303-5e3d for Mo Khan. This action cannot be undone.",
    );
    fireEvent.click(within(confirm).getByRole("button", { name: "Confirm Delete" }));
    expect(await screen.findByText("Deleted repair #TKT-260303-5e3d.")).toBeInTheDocument();
    await waitFor(async () => expect(await db.repairs.get(id)).toBeUndefined());
    expect((await db.syncQueue.where("recordId").equals(id).toArray()).map((e) => e.operation)).toEqual(["delete"]);
    expect(localStorage.getItem("halvorine-repair-tombstones")).toContain(id);
    localStorage.clear();
  });

  it("opens the repair an address names by ticket, lists the status it names, and puts the address back", async () => {
    renderPage("/repairs?ticket=260302-5e3d&status=ready");
    expect(await screen.findByRole("complementary", { name: "Repair #260302-5e3d" })).toBeInTheDocument();
    await waitFor(() => expect(shownTickets()).toEqual(["260302-5e3d"]));
    expect(screen.getByLabelText("Status")).toHaveValue("ready");
    await waitFor(() => expect(screen.getByTestId("here")).toHaveTextContent(/^\/repairs$/));
  });

  it("opens the repair whose ticket a scanner reads and says when a ticket names none", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      renderPage();
      await waitFor(() => expect(shownTickets()).toHaveLength(3));
      scan("TKT-260302-5E3D");
      expect(await screen.findByRole("complementary", { name: "Repair #260302-5e3d" })).toBeInTheDocument();
      expect(screen.getByRole("status")).toHaveTextContent("Scanned: 260302-5e3d — Sam Lee");
      expect(screen.getByPlaceholderText(/Search by name/)).toHaveValue("TKT-260302-5e3d");

      scan("TKT-999999-0000");
      expect(await screen.findByText("No repair found for ticket: TKT-999999-0000")).toBeInTheDocument();
      expect(screen.getByPlaceholderText(/Search by name/)).toHaveValue("TKT-999999-0000");
    } finally {
      vi.useRealTimers();
    }
  });
  it("takes a deposit from the detail view on the keypad, never above the balance", async () => {
    const id = "5e3d0003-0000-4000-8000-000000000000";
    await db.repairs.update(id, { quoted_price: 40, pin: "1234" });
    renderPage();
    fireEvent.click(await screen.findByText("Mo Khan"));
    fireEvent.click(within(await screen.findByRole("complementary")).getByRole("button", { name: "Take Deposit in POS" }));
    const keypad = await screen.findByRole("dialog", { name: "Take deposit" });
    expect(keypad).toHaveTextContent("Repair #260303-5e3d — balance due £40.00");
    for (const key of ["5", "0", "0", "0"]) fireEvent.keyDown(window, { key });
    expect(within(keypad).getByLabelText("Deposit")).toHaveTextContent("£50.00");
    expect(keypad).toHaveTextContent("Max £40.00");
    expect(within(keypad).getByRole("button", { name: "POS" })).toBeDisabled();
    fireEvent.keyDown(window, { key: "Backspace" });
    fireEvent.click(within(keypad).getByRole("button", { name: "POS" }));
    expect(await screen.findByTestId("where")).toHaveTextContent(`/pos?repair_ids=${id}&repair_ticket=TKT-260303-5e3d&deposit_amount=5.00`);
    expect(JSON.parse(sessionStorage.getItem("halvorine-repair-intake-after-payment")!)).toMatchObject({
      repairId: id,
      intent: "view_payment",
    });
    // The rows handed to the till keep the device's PIN to themselves.
    expect(JSON.parse(sessionStorage.getItem("halvorine-pos-pending-repairs")!)).toEqual([expect.objectContaining({ id, pin: null })]);
  });

  it("shows the devices of one intake and adds the unpaid ones to the till without a hand-off", async () => {
    await db.repairs.update("5e3d0001-0000-4000-8000-000000000000", { intake_batch_id: "b1", quoted_price: 80 });
    await db.repairs.update("5e3d0003-0000-4000-8000-000000000000", { intake_batch_id: "b1", quoted_price: 20, amount_paid: 20 });
    renderPage();
    // Both rows carry the mark of their shared intake.
    await waitFor(() => expect(screen.getAllByTitle("Linked intake · 2 devices").map((m) => m.textContent)).toEqual(["×2", "×2"]));
    fireEvent.click(await screen.findByText("Jane Doe"));
    const panel = await screen.findByRole("region", { name: "Linked intake · 2 devices" });
    expect(panel).toHaveTextContent("Total quoted: £100.00");
    expect(
      within(panel).getByRole("button", { name: /^Device 2: Apple iPad 260303-5e3d £20.00 · Paid\/deposit £20.00 · Fully paid$/ }),
    ).toBeInTheDocument();
    fireEvent.click(within(panel).getByRole("button", { name: "Add all to POS" }));
    expect(await screen.findByTestId("where")).toHaveTextContent(
      "/pos?repair_ids=5e3d0001-0000-4000-8000-000000000000&repair_ticket=TKT-260301-5e3d&repair_payment=balance",
    );
    expect(sessionStorage.getItem("halvorine-repair-intake-after-payment")).toBeNull();
  });

  it("closes an unrepairable device's balance and charges another item at the till instead", async () => {
    const id = "5e3d0001-0000-4000-8000-000000000000";
    renderPage();
    fireEvent.click(await screen.findByText("Jane Doe"));
    fireEvent.change(within(await screen.findByRole("complementary")).getByLabelText("Repair status"), {
      target: { value: "unrepairable" },
    });
    const question = await screen.findByRole("dialog", { name: "Unrepairable — any charge?" });
    fireEvent.click(within(question).getByRole("button", { name: "Charge item on POS (e.g. Inspection)" }));
    expect(await screen.findByTestId("where")).toHaveTextContent(
      `/pos?repair_ids=${id}&repair_ticket=TKT-260301-5e3d&repair_payment=charge`,
    );
    expect(await db.repairs.get(id)).toMatchObject({
      status: "unrepairable",
      final_price: 0,
      custom_metadata: { balance_closed: true, original_quoted_price: 80, charge_via_pos: true },
      _syncStatus: "pending",
    });
  });

  it("lets staff without the right delete a repair once the manager's return PIN is typed", async () => {
    shopSettings.value = { refund_require_auth_pin: true, refund_auth_pin: await hashRefundPin("2580") };
    renderAsStaff("sales");
    fireEvent.click(await screen.findByText("Mo Khan"));
    fireEvent.click(within(await screen.findByRole("complementary")).getByRole("button", { name: "Delete" }));
    const pin = await screen.findByTestId("refund-pin");
    expect(pin).toHaveTextContent("Manager PIN");
    expect(pin).toHaveTextContent("Enter the manager or director PIN used for returns to delete this repair.");
    for (const d of "1111") fireEvent.click(within(pin).getByRole("button", { name: d }));
    expect(await within(pin).findByText("Incorrect authorisation PIN")).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: "Delete Repair?" })).toBeNull();
    await waitFor(() => expect(within(pin).queryByText("Incorrect authorisation PIN")).toBeNull());
    for (const d of "2580") fireEvent.click(within(pin).getByRole("button", { name: d }));
    expect(await screen.findByRole("dialog", { name: "Delete Repair?" })).toHaveTextContent("#TKT-260303-5e3d");
    localStorage.clear();
  });

  it("shows the repair's customer with their other contacts, and links warranty repairs both ways", async () => {
    const parent = "5e3d0001-0000-4000-8000-000000000000";
    await db.customers.put({
      id: "c1",
      shop_id: SHOP,
      name: "Jane Doe",
      mobile: "07700 900001",
      contacts: [
        { label: "Work", type: "phone", value: "07700900001" },
        { label: "Partner", type: "email", value: "sam@example.com" },
      ],
    });
    await db.repairs.update(parent, {
      customer_id: "c1",
      master_untested: true,
      extras: { screen_protector: true },
      custom_metadata: { balance_closed: false, supplier_ref: "SP-19" },
    });
    await db.repairs.update("5e3d0002-0000-4000-8000-000000000000", { parent_repair_id: parent, is_warranty: true });
    renderPage();
    fireEvent.click(await screen.findByText("Jane Doe"));
    const view = await screen.findByRole("complementary", { name: "Repair #260301-5e3d" });
    expect(await within(view).findByText("Additional contacts (1)")).toBeInTheDocument();
    expect(view).toHaveTextContent("Partner: sam@example.com");
    expect(view).toHaveTextContent('Master "Untested" enabled — all checklist items set to UNTESTED');
    expect(within(view).getByText("screen protector").nextElementSibling).toHaveTextContent("Yes");
    expect(within(view).getByText("supplier ref").nextElementSibling).toHaveTextContent("SP-19");
    expect(within(view).queryByText("balance closed")).toBeNull();
    fireEvent.click(within(view).getByRole("button", { name: "Warranty 260302-5e3d · Ready" }));
    const child = await screen.findByRole("complementary", { name: "Repair #260302-5e3d" });
    fireEvent.click(await within(child).findByRole("button", { name: "Warranty for original ticket 260301-5e3d" }));
    fireEvent.click(within(await screen.findByRole("complementary", { name: "Repair #260301-5e3d" })).getByText("Open customer profile"));
    expect(await screen.findByTestId("where")).toHaveTextContent(`/customers?customer=c1&from_repair=${parent}`);
  });

  it("refunds a repair payment from one of its receipts", async () => {
    const id = "5e3d0002-0000-4000-8000-000000000000";
    await db.repairs.update(id, { quoted_price: 50, amount_paid: 50 });
    await seedTable("transactions").put({
      id: "t-pay",
      shop_id: SHOP,
      type: "repair_payment",
      receipt_number: "RCP-260302-0001",
      repair_id: id,
      total_amount: 50,
      payment_method: "cash",
      created_at: "2026-03-02T12:00:00",
      items: [{ id, name: "Repair: Screen", qty: 1, unit_price: 50, line_total: 50, source: "service", repair_id: id }],
      _syncStatus: "synced",
    });
    renderPage();
    fireEvent.click(await screen.findByText("Sam Lee"));
    const view = await screen.findByRole("complementary", { name: "Repair #260302-5e3d" });
    expect(await within(view).findByText("Payment Processed")).toBeInTheDocument();
    // The payment's time shows once the repair's receipts are read.
    await waitFor(() => expect(within(view).getByText("Payment Processed").nextElementSibling).toHaveTextContent(/\d/));
    fireEvent.click(await within(view).findByRole("button", { name: "Refund payment" }));
    const dialog = await screen.findByRole("dialog", { name: "Refund · 260302-5e3d" });
    const receipt = await within(dialog).findByRole("button", { name: /RCP-260302-0001 £50.00 · .* · Cash · Repair payment/ });
    expect(receipt).toHaveTextContent("Repair: Repair: Screen (£50.00)");
    fireEvent.click(receipt);
    expect(await within(dialog).findByTestId("tx-refund-panel")).toBeInTheDocument();
    expect(within(dialog).getByTestId("tx-confirm-refund")).toHaveTextContent("Refund £50.00");
  });

  it("marks a repair ready from its detail view, offline kept here to sync", async () => {
    const id = "5e3d0003-0000-4000-8000-000000000000";
    renderPage();
    fireEvent.click(await screen.findByText("Mo Khan"));
    const view = await screen.findByRole("complementary", { name: "Repair #260303-5e3d" });
    fireEvent.click(within(view).getByText("Ready", { selector: "summary" }));
    expect(within(view).getByRole("button", { name: "Email & mark ready (needs email)" })).toBeDisabled();
    fireEvent.click(within(view).getByRole("button", { name: "Just mark as ready" }));
    expect(await screen.findByText("Repair marked as ready for collection.")).toBeInTheDocument();
    expect(await within(view).findByRole("button", { name: "Mark Collected" })).toBeInTheDocument();
    expect(await act(() => db.repairs.get(id))).toMatchObject({ status: "ready", _syncStatus: "pending" });
  });
});
