import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { SyncStatus } from "../data/useSyncStatus";
import type { MoneyConflict } from "../data/moneyConflicts";
import { SyncMark, syncMarkText } from "./SyncMark";
import { noteSeedEnd, noteSeedRows, noteSeedStart, noteSeedStoreDone } from "../data/seedProgress";
import { act } from "react";

const status = vi.hoisted(() => ({ current: { online: true, waiting: 0, lastError: null } as SyncStatus }));
vi.mock("../data/useSyncStatus", () => ({ useSyncStatus: () => status.current }));
const conflicts = vi.hoisted(() => ({ current: [] as MoneyConflict[], dealt: vi.fn(async () => undefined) }));
vi.mock("../data/moneyConflicts", () => ({ useMoneyConflicts: () => conflicts.current, markConflictDealtWith: conflicts.dealt }));
const role = vi.hoisted(() => ({ current: "sales" }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "s1", name: "Sam", role: role.current } }) }));

const REFUSED: MoneyConflict = {
  kind: "refund",
  id: "t1",
  type: "refund",
  shopId: "shop",
  refundReceipt: "R-REF1",
  saleReceipt: "R-SALE1",
  line: '"Phone case": 9.99 asked, only 0.00 left',
  paidOut: 9.99,
  paymentMethod: "cash",
  staffName: "Sam",
  at: "2026-12-16T10:00:00Z",
  reason: "Refund refused",
  stock: [],
  repairs: [],
};
const OVER: MoneyConflict = { kind: "promo", id: "p1", shopId: "shop", code: "ONCE", uses: 2, maxUses: 1, at: "2026-12-16T10:01:00Z" };

describe("sync mark", () => {
  it.each([
    [true, 0, "Online"],
    [false, 0, "Offline"],
    [true, 1, "Online · 1 change waiting"],
    [false, 12, "Offline · 12 changes waiting"],
  ])("online %s with %i waiting reads %s", (online, waiting, text) => {
    expect(syncMarkText({ online, waiting })).toBe(text);
  });

  it("shows the last push error on hover and on tap", () => {
    status.current = { online: false, waiting: 3, lastError: "JWT expired" };
    render(<SyncMark />);
    const mark = screen.getByTestId("sync-mark");
    expect(mark).toHaveTextContent("Offline · 3 changes waiting");
    expect(mark).toHaveClass("sync-mark-offline");
    expect(mark).toHaveAttribute(
      "title",
      "Offline: the back-end is not answering. Sales and changes are kept on this device and sent when it answers again.",
    );
    expect(screen.queryByTestId("sync-error")).toBeNull();
    fireEvent.click(mark);
    expect(screen.getByTestId("sync-error")).toHaveTextContent("JWT expired");
    fireEvent.click(mark);
    expect(screen.queryByTestId("sync-error")).toBeNull();
  });

  it.each([
    ["TypeError: Load failed", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["Failed to fetch", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["network_timeout", "The back-end did not answer. Changes stay on this device and are sent when it answers."],
    ["JWT expired", "JWT expired"],
  ])("tells a cashier what %j means", (error, shown) => {
    status.current = { online: true, waiting: 1, lastError: error };
    render(<SyncMark />);
    expect(screen.getByTestId("sync-mark")).toHaveAttribute("title", `Last sync error: ${shown}`);
    fireEvent.click(screen.getByTestId("sync-mark"));
    expect(screen.getByTestId("sync-error")).toHaveTextContent(shown);
  });

  it.each([
    ["sales", false],
    ["manager", true],
  ])("shows a refused refund and a code past its limit to %s staff; only a manager may mark them dealt with (%s)", async (who, canDeal) => {
    status.current = { online: true, waiting: 1, lastError: "Refund refused" };
    conflicts.current = [REFUSED, OVER];
    role.current = who;
    render(<SyncMark />);
    const mark = screen.getByTestId("sync-mark");
    expect(mark).toHaveTextContent("Online · 1 change waiting · 2 for a manager");
    expect(mark).toHaveClass("sync-mark-conflict");
    fireEvent.click(mark);
    const list = screen.getByTestId("sync-conflicts");
    expect(list).toHaveTextContent(
      'Refund R-REF1 of sale R-SALE1 was refused by the back-end: another till had refunded it already — "Phone case": 9.99 asked, only 0.00 left. £9.99 was paid out (Cash) by Sam',
    );
    expect(list).toHaveTextContent("Promo code ONCE has been used 2 times, over its limit of 1");
    const buttons = screen.queryAllByRole("button", { name: "Dealt with" });
    expect(buttons).toHaveLength(canDeal ? 2 : 0);
    if (canDeal) {
      fireEvent.click(buttons[0]);
      expect(buttons[0]).toBeDisabled();
      expect(conflicts.dealt).toHaveBeenCalledWith(REFUSED);
      // Once marked, the button is offered again.
      await waitFor(() => expect(buttons[0]).toBeEnabled());
    } else expect(list).toHaveTextContent("A manager must mark this as dealt with.");
  });

  it.each<[string, MoneyConflict, string[], boolean]>([
    [
      "a refused refund that would have put stock back and lowered a repair's payment",
      { ...REFUSED, stock: [{ name: "Cable", qty: 1 }], repairs: [{ ticket: "T-1001", amountPaid: 50 }] },
      [
        "Stock on the back-end is unchanged (1 × Cable not put back); this till's stock is back to the back-end's.",
        "Repair T-1001: amount paid stays £50.00.",
      ],
      true,
    ],
    [
      "a refused exchange, in its own words",
      {
        ...REFUSED,
        type: "exchange",
        refundReceipt: "R-EXC1",
        paidOut: 0,
        stock: [
          { name: "Case", qty: 1 },
          { name: "Glass", qty: -1 },
        ],
      },
      [
        "(1 × Case not put back, 1 × Glass not taken off)",
        "Exchange R-EXC1 of sale R-SALE1 was refused by the back-end: those goods had already been refunded or exchanged",
        "No money changed hands",
      ],
      true,
    ],
    [
      "a sale held by its number",
      {
        kind: "held_sale",
        id: "s1",
        shopId: "shop",
        receipt: "RCP-261217-c1a2b3",
        total: 12.5,
        at: "2026-12-16T10:02:00Z",
        reason: "Receipt",
      },
      [
        "Sale RCP-261217-c1a2b3 (£12.50",
        "is held on this till: another sale of this shop on the back-end has its receipt number",
        "Ask your administrator",
      ],
      false,
    ],
  ])("tells a manager about %s and what to do", (_name, conflict, texts, dealable) => {
    status.current = { online: true, waiting: 1, lastError: null };
    conflicts.current = [conflict];
    role.current = "manager";
    render(<SyncMark />);
    fireEvent.click(screen.getByTestId("sync-mark"));
    const list = screen.getByTestId("sync-conflicts");
    for (const text of texts) expect(list).toHaveTextContent(text);
    if (conflict.kind === "refund" && conflict.type === "exchange") expect(list).not.toHaveTextContent("another till had refunded it");
    expect(screen.queryAllByRole("button", { name: "Dealt with" })).toHaveLength(dealable ? 1 : 0);
  });

  it("shows how far a shop has come onto the till while its first load runs, and what is complete", () => {
    status.current = { online: true, waiting: 0, lastError: null };
    conflicts.current = [];
    render(<SyncMark />);
    const mark = screen.getByTestId("sync-mark");
    act(() => {
      noteSeedStart("shop", ["customers", "inventory", "transactions"]);
      noteSeedStoreDone("shop", "customers");
      noteSeedRows("shop", "inventory", 12000, 20000);
    });
    expect(mark).toHaveTextContent("Online · Getting the shop onto this till: 12,000 of 20,000 stock items");
    expect(mark.title).toBe(
      "On this till already: customers. Still coming: stock items, sales. Sales can be made meanwhile; the till asks the back-end for stock items not here yet.",
    );
    act(() => noteSeedEnd("shop"));
    expect(mark).toHaveTextContent(/^Online$/);
  });
});
