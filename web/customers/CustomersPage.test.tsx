import "fake-indexeddb/auto";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { db, pushSyncQueue, seedTable } from "../data/testing/storage";
import { useFakeBackend as fakeBackendForEachTest } from "../data/testing/fakeBackend";
import { listsSettled } from "../shared/testing/settled";
import { CustomersPage } from "./CustomersPage";

// Waiting for the screen is a condition, not a speed test: the limits are only safety nets.
configure({ asyncUtilTimeout: 15_000 });

const SHOP = "shop-a";
vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: "shop-a" } }) }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "st-1", name: "Sam", role: "admin" } }) }));
const env = fakeBackendForEachTest((f) => f.table("customers").table("repairs"));

const customer = (id: string, first: string, last: string, mobile: string, email: string) => ({
  id,
  shop_id: SHOP,
  name: `${first} ${last}`,
  first_name: first,
  last_name: last,
  mobile,
  email,
  contacts: [],
  repair_count: 1,
  total_spend: 40,
  last_visit: "2026-03-01T10:00:00.000Z",
  created_at: "2026-01-01T10:00:00.000Z",
  updated_at: "2026-01-01T10:00:00.000Z",
});

beforeEach(async () => {
  const rows = [customer("c-1", "Jo", "Bloggs", "07700 900123", "jo@x.test"), customer("c-2", "Ann", "Other", "07999", "ann@y.test")];
  env.fake.seed("customers", rows);
  await seedTable("customers").bulkPut(rows.map((r) => ({ ...r, _syncStatus: "synced", _localOnly: false })));
});

describe("the customers page", () => {
  it("finds a customer by phone offline, edits them, and the edit reaches the back-end once online", { timeout: 60_000 }, async () => {
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(
      <MemoryRouter>
        <CustomersPage />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getAllByRole("row")).toHaveLength(3));
    fireEvent.change(screen.getByLabelText("Search customers"), { target: { value: "900123" } });
    await waitFor(() => expect(screen.getAllByRole("row")).toHaveLength(2));
    await listsSettled();
    fireEvent.click(within(screen.getAllByRole("row")[1]).getByText(/Jo Bloggs/));
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Last Name"), { target: { value: 'O\'Brien, "Jr"' } });
    fireEvent.click(screen.getByRole("button", { name: "Save Changes" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Saved on this device — will sync when you are back online."));
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent('Jo O\'Brien, "Jr"');
    expect(await db.customers.get("c-1")).toMatchObject({ name: 'Jo O\'Brien, "Jr"', _syncStatus: "pending" });
    expect(await db.syncQueue.where("recordId").equals("c-1").count()).toBe(1);

    onLine.mockReturnValue(true);
    await pushSyncQueue(SHOP);
    expect(env.fake.row("customers", "c-1")).toMatchObject({ name: 'Jo O\'Brien, "Jr"', last_name: 'O\'Brien, "Jr"', repair_count: 1 });
    expect(await db.customers.get("c-1")).toMatchObject({ _syncStatus: "synced" });
    expect(await db.syncQueue.count()).toBe(0);
  });

  it("opens the customer named in the address, with the way back to the repair", { timeout: 60_000 }, async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(
      <MemoryRouter initialEntries={["/customers?customer=c-2&from_repair=r%2F1"]}>
        <CustomersPage />
      </MemoryRouter>,
    );
    expect(await screen.findByRole("heading", { level: 2 })).toHaveTextContent("Ann Other");
    expect(screen.getByRole("link", { name: "← Back to repair" })).toHaveAttribute("href", "/repairs?view_repair=r%2F1");
  });

  it("lists the customer's reported issues and repair history as the repairs page shows them", { timeout: 60_000 }, async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await seedTable("repairs").put({
      id: "r-1",
      shop_id: SHOP,
      customer_id: "c-2",
      ticket_number: "TKT-260301-ab12",
      status: "ready",
      device_make: "Apple",
      device_model: "iPhone 13",
      customer_reported_issue: "[01/03/26 10:00] (Sam) Cracked screen",
      final_price: 79,
      created_at: "2026-03-01T10:00:00.000Z",
      _syncStatus: "synced",
      _localOnly: false,
    });
    render(
      <MemoryRouter initialEntries={["/customers?customer=c-2"]}>
        <CustomersPage />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("tab", { name: "All Notes" }));
    const issue = await screen.findByText(/Cracked screen/);
    expect(issue).toHaveTextContent("260301-ab12 01/03/2026 Apple iPhone 13: [01/03/26 10:00] (Sam) Cracked screen");
    expect(issue).not.toHaveTextContent("TKT-");
    fireEvent.click(screen.getByRole("tab", { name: "Repair History" }));
    expect(await screen.findByText(/260301-ab12 · Ready · 01\/03\/2026/)).not.toHaveTextContent("TKT-");
  });

  it("adds a note that shows as an entry with its author, then edits all notes in place", { timeout: 60_000 }, async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(
      <MemoryRouter initialEntries={["/customers?customer=c-1"]}>
        <CustomersPage />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("tab", { name: "All Notes" }));
    expect(screen.getByText("No customer notes on record.")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Add a customer note…"), { target: { value: "  Wants a call back  " } });
    fireEvent.keyDown(screen.getByLabelText("Add a customer note…"), { key: "Enter" });
    const entry = await screen.findByText("Wants a call back", { exact: false });
    expect(within(entry).getByText("Sam").tagName).toBe("STRONG");
    expect((await db.customers.get("c-1"))?.notes).toMatch(/^\[\d{2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2} — Sam\]\nWants a call back$/);

    fireEvent.click(screen.getByRole("button", { name: "Edit All" }));
    fireEvent.change(screen.getByLabelText("Edit all notes…"), { target: { value: "Prefers e-mail" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByLabelText("Edit all notes…")).not.toBeInTheDocument());
    expect(screen.getByText("Prefers e-mail")).toBeInTheDocument();
    expect(await db.customers.get("c-1")).toMatchObject({ notes: "Prefers e-mail", _syncStatus: "pending" });
    expect(await db.syncQueue.where("recordId").equals("c-1").count()).toBe(1);
  });

  it("keeps each staff member's sort", { timeout: 60_000 }, async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const first = render(
      <MemoryRouter>
        <CustomersPage />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("button", { name: /^Name/ }));
    await waitFor(() => expect(screen.getAllByRole("row")[1]).toHaveTextContent("Ann Other"));
    expect(JSON.parse(localStorage.getItem("customer-sort-st-1")!)).toEqual({ column: "name", direction: "asc" });
    first.unmount();
    render(
      <MemoryRouter>
        <CustomersPage />
      </MemoryRouter>,
    );
    expect(await screen.findByRole("button", { name: "Name ↑" })).toBeInTheDocument();
  });
});
