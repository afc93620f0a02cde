import "fake-indexeddb/auto";
import { configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { db } from "../data/testing/storage";
import { getOrderRequests } from "../orders/orderRequests";
import type { ShopSettings } from "../settings/settingsKeys";
import { PartsOrderQuestion } from "./PartsOrderQuestion";
import type { Repair } from "./repairRecord";

// Waiting for the screen is a condition, not a speed test: the limit is only a safety net.
configure({ asyncUtilTimeout: 15_000 });

const SHOP = "shop-p";
const repair = {
  id: "r1",
  shop_id: SHOP,
  ticket_number: "TKT-0042",
  device_make: "Apple",
  device_model: "iPhone 12",
  repair_items: [{ name: "Screen", qty: 1, price: 80 }],
} as Repair;

beforeEach(async () => {
  localStorage.clear();
  await Promise.all(db.tables.map((t) => t.clear()));
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  // No network: the e-mail waits in the queue, which counts as sent.
  vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
});
afterEach(() => vi.restoreAllMocks());

function ask(settings: Partial<ShopSettings>) {
  const onMessage = vi.fn();
  const onClose = vi.fn();
  render(
    <PartsOrderQuestion
      shopId={SHOP}
      repair={repair}
      ticket="0042"
      settings={settings as ShopSettings}
      onClose={onClose}
      onMessage={onMessage}
    />,
  );
  return { onMessage, onClose };
}

describe("Notify parts order?", () => {
  it("puts the repair's parts on the order requests and sends them to the parts address", async () => {
    const { onMessage, onClose } = ask({ shop_name: "Fix It", parts_to_order_email: "parts@example.com", shop_email: "shop@example.com" });
    fireEvent.click(screen.getByRole("button", { name: "Send email" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onMessage).toHaveBeenCalledWith(
      "Parts order email sent to parts@example.com. It is listed under Inventory → To order.",
      "success",
    );
    const [request] = getOrderRequests(SHOP);
    expect(request).toMatchObject({ source: "repair", status: "to_order", ticketNumber: "0042", lines: ["1× Screen"] });
    expect(request.emailSentAt).toBeTruthy();
    expect(await db.emailQueue.count()).toBe(1);
  });

  it("cannot send without an address and says where to set one", () => {
    ask({ shop_name: "Fix It" });
    expect(screen.getByRole("button", { name: "Send email" })).toBeDisabled();
    expect(screen.getByText("Set a Parts to order email (or shop email) in Settings first.")).toBeInTheDocument();
    expect(getOrderRequests(SHOP)).toEqual([]);
  });
});
