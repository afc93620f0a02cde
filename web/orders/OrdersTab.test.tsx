import "fake-indexeddb/auto";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { db, seedTable } from "../data/testing/storage";
import { OrdersTab } from "./OrdersTab";
import { recordRepairOrderRequests } from "./orderRequests";
import { getSupplierOrder } from "./supplierOrders";

// Waiting for the screen is a condition, not a speed test: the limits are only safety nets.
configure({ asyncUtilTimeout: 15_000 });

vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: "shop-o" } }) }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "st-1", name: "Sam Patel" } }) }));

const SHOP = "shop-o";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  localStorage.clear();
  await Promise.all(db.tables.map((t) => t.clear()));
  await seedTable("transactions").put({
    id: "s1",
    shop_id: SHOP,
    type: "sale",
    receipt_number: "RCP-261216-aaaa",
    created_at: new Date().toISOString(),
    items: [],
    payment_details: {
      supplier_order: {
        status: "settled",
        lines: [{ name: "Pixel 9", qty: 1, full_total: 100 }],
        order_total: 100,
        deposit_paid: 100,
        balance_due: 0,
      },
    },
    _syncStatus: "synced",
    _localOnly: false,
  });
  // The till request of a paid order, as the till made it when the order was sold.
  localStorage.setItem(
    `halvorine-order-requests:${SHOP}`,
    JSON.stringify([
      {
        id: "ord_tx_s1",
        source: "pos",
        status: "to_order",
        title: "Pixel 9",
        lines: [],
        transactionId: "s1",
        createdAt: new Date().toISOString(),
      },
    ]),
  );
  recordRepairOrderRequests(SHOP, [{ ticket_number: "TKT-0042", device_make: "Apple", device_model: "iPhone 12" }]);
});
afterEach(() => vi.restoreAllMocks());

const entry = (title: string) => screen.getAllByTestId("orders-entry").find((e) => e.textContent?.includes(title))!;

describe("the Orders tab", () => {
  it("files the requests by status and keeps the till sale's order in step", async () => {
    render(<OrdersTab />);
    // The paid till order reads as ordered; the repair's parts are still to order.
    await screen.findByRole("tab", { name: "Ordered (1)" });
    expect(screen.getByRole("tab", { name: "To order (1)" })).toBeInTheDocument();
    expect(screen.getByText("Set a Parts to order email (or shop email) in Settings to send order emails.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Email all to order (1)" })).toBeDisabled();
    fireEvent.click(within(entry("Apple iPhone 12")).getByRole("button", { name: "Ordered" }));
    await screen.findByRole("tab", { name: "Ordered (2)" });

    fireEvent.click(screen.getByRole("tab", { name: "Ordered (2)" }));
    fireEvent.click(within(entry("Pixel 9")).getByRole("button", { name: "Collected" }));
    await screen.findByRole("tab", { name: "Collected (1)" });
    expect(getSupplierOrder((await db.transactions.get("s1"))!)).toMatchObject({ collected_by_staff_name: "Sam Patel" });

    vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(screen.getByRole("tab", { name: "Collected (1)" }));
    fireEvent.click(within(entry("Pixel 9")).getByRole("button", { name: "Remove" }));
    await waitFor(async () => expect(getSupplierOrder((await db.transactions.get("s1"))!)?.status).toBe("cancelled"));
    expect(window.confirm).toHaveBeenCalledWith("Remove receipt RCP-261216-aaaa from Inventory orders? The till sale is not deleted.");
    await screen.findByRole("tab", { name: "Collected (0)" });
  });
});
