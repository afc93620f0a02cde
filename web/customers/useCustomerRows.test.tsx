import { renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildCustomerRows, buildCustomerRowsInSlices, type CrmState, type SourceFilter } from "./crm";
import { customerOrder, type Customer, type CustomerSort } from "./customerData";
import { useCustomerRows } from "./useCustomerRows";

// Few names and visits, many ties: a build or sort that lost the order of equal rows would show.
const customersOf = (n: number, prefix = "p"): Customer[] =>
  Array.from(
    { length: n },
    (_, i) =>
      ({
        id: `${prefix}${i}`,
        shop_id: "s1",
        first_name: ["Ann", "bob", "Émile", "Zoë"][i % 4],
        last_name: `Smith ${i % 13}`,
        mobile: `0770${i}`,
        email: `c${i}@x.test`,
        repair_count: i % 5,
        total_spend: (i * 37) % 11,
        last_visit: `2026-03-${String((i % 28) + 1).padStart(2, "0")}T10:00:00.000Z`,
      }) as Customer,
  );
const crm: CrmState = {
  linked: true,
  customers: [
    { id: "c1", contact_name: "Linked One", business_name: "Linked Ltd" },
    { id: "c2", contact_name: "Only Crm", created_at: "2026-01-01" },
  ],
  links: [{ crm_customer_id: "c1", pos_customer_id: "p3" }],
  issue: null,
};
const keys = (rows: readonly { key: string }[]) => rows.map((r) => r.key);

// Every slice runs out of time at once, so a build of a few thousand rows takes many turns of the page.
const slicesRunOut = () => {
  let t = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (t += 5));
};
afterEach(() => vi.restoreAllMocks());

describe("customer rows made in slices", () => {
  it.each(["All", "POS", "CRM"] as SourceFilter[])("are the rows made at once, complete and in order (%s)", async (filter) => {
    slicesRunOut();
    const pos = customersOf(3_000);
    const built = await buildCustomerRowsInSlices(pos, crm, filter, () => true);
    expect(built).toEqual(buildCustomerRows(pos, crm, filter));
  });

  it("stop at the next turn once no longer wanted", async () => {
    slicesRunOut();
    let turns = 0;
    expect(await buildCustomerRowsInSlices(customersOf(3_000), crm, "All", () => ++turns < 2)).toBeNull();
  });

  it("of a big shop are shown in the chosen order, and a newer list wins over a build still running", async () => {
    slicesRunOut();
    const byName: CustomerSort = { column: "name", ascending: true };
    const older = customersOf(6_000, "old");
    const newer = customersOf(2_500);
    const { result, rerender } = renderHook(({ list }) => useCustomerRows(list, crm, "All", byName), { initialProps: { list: older } });
    rerender({ list: newer });
    const expected = keys([...buildCustomerRows(newer, crm, "All")].sort(customerOrder(byName)));
    await waitFor(() => expect(keys(result.current)).toEqual(expected), { timeout: 15_000 });
    // The older list's build, had it gone on, would have ended after the newer one's.
    await new Promise((done) => setTimeout(done, 200));
    expect(keys(result.current)).toEqual(expected);
  });
});
