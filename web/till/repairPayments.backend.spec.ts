import "fake-indexeddb/auto";
import { inject } from "vitest";
import { db, generateUuid, supabase, pushSyncQueue, pullTablesFromServer } from "../data/testing/storage";
import type { BasketLine } from "../sale/basket";
import { recordAfterSale } from "../sale/afterSaleRecords";
import { repairBalanceLines, repairDepositLines } from "./repairBasket";
import { completeSale } from "../sale/sale";
import { saleInput } from "../sale/testing/saleFixtures";

const fixture = inject("tillBackend");
const SHOP = fixture.shopId;

async function backendRow(table: string, id: string): Promise<Record<string, unknown>> {
  const { data, error } = await supabase.from(table).select("*").eq("id", id);
  if (error) throw new Error(error.message);
  return (data ?? [])[0] as Record<string, unknown>;
}

/** A sale of these lines by card, its follow-up records, then the push. */
async function sell(basket: BasketLine[]) {
  const result = await completeSale({ running: false }, saleInput(SHOP, basket, { method: "card" }), new Map());
  if (!result.ok) throw new Error(result.error.message);
  await recordAfterSale(SHOP, basket, result.value);
  await result.value.background;
  await pushSyncQueue(SHOP);
  return result.value;
}

beforeAll(async () => {
  const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
  if (error) throw new Error(error.message);
});
beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await Promise.all(db.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe("a repair paid at the till against the local back-end", () => {
  it("takes a deposit, then the balance, and the back-end's repair and receipts add up", async () => {
    const id = generateUuid();
    const repair = {
      id,
      shop_id: SHOP,
      ticket_number: `TKT-${id.slice(0, 6)}`,
      status: "in_repair",
      customer_first_name: "Jo",
      customer_last_name: "Bloggs",
      device_make: "Apple",
      device_model: "iPad Air",
      quoted_price: 120,
      amount_paid: 0,
      deposit_amount: 0,
    };
    expect((await supabase.from("repairs").insert(repair)).error).toBeNull();
    await db.syncMeta.clear();
    await pullTablesFromServer(SHOP, "repairs");

    expect(await db.repairs.get(id)).toBeTruthy();
    const deposit = await sell(repairDepositLines([repair], 45, []));
    expect(await backendRow("repairs", id)).toMatchObject({ amount_paid: 45, deposit_amount: 45 });
    expect(await backendRow("transactions", deposit.transactionIds[0])).toMatchObject({ type: "repair_payment", repair_id: id });

    const local = (await db.repairs.get(id))!;
    const txs = await db.transactions.toArray();
    const { lines } = repairBalanceLines(local, [], { layout: "grouped_breakdown", category: "Repair", txs, stock: new Map() });
    expect(lines.map((l) => [l.name, l.price])).toEqual([[`Repair: Apple iPad Air (${repair.ticket_number.replace(/^TKT-/, "")})`, 75]]);
    const balance = await sell(lines);
    expect(await backendRow("repairs", id)).toMatchObject({ amount_paid: 120, deposit_amount: 45 });
    expect(Number((await backendRow("transactions", balance.transactionIds[0])).total_amount)).toBe(75);
    expect(await db.syncQueue.count()).toBe(0);
  });
});
