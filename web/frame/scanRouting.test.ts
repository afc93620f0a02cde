import { describe, expect, it, vi } from "vitest";
import { routeScannedCode, routesScansOn } from "./scanRouting";

const repair = { id: "rep/1" };
function lookups(sales: { id: string; receipt_number: string }[], repairFound = false) {
  return {
    repairByTicket: vi.fn(async () => (repairFound ? repair : null)),
    saleByReceipt: vi.fn(async () =>
      sales.length === 0
        ? ({ kind: "none" } as const)
        : sales.length === 1
          ? ({ kind: "one", match: sales[0] } as const)
          : ({ kind: "several", matches: sales } as const),
    ),
  };
}

describe("the frame's scan routing", () => {
  it.each([
    ["/dashboard", true],
    ["/customers/", true],
    ["/pos", false],
    ["/repairs", false],
    ["/inventory", false],
    ["/sales-records", false],
    ["/downloads/linux", false],
    ["/auth/callback", false],
    ["/", false],
  ])("routes scans on %s: %s", (path, routed) => {
    expect(routesScansOn(path)).toBe(routed);
  });

  it("opens the sales record of a receipt scanned with or without its prefix and hyphens", async () => {
    const sale = { id: "t1", receipt_number: "RCP-261216-ce23" };
    for (const code of ["RCP-261216-CE23", "261216ce23"]) {
      expect(await routeScannedCode(code, lookups([sale]))).toEqual({ kind: "go", to: "/pos?view_receipt=RCP-261216-ce23" });
    }
  });

  it("opens a repair by its ticket, offers a choice between different sales, and goes once for the parts of one sale", async () => {
    expect(await routeScannedCode("TKT-261216-0A1B", lookups([], true))).toEqual({ kind: "go", to: "/repairs?view_repair=rep%2F1" });
    const two = [
      { id: "a", receipt_number: "RCP-261216-ce23" },
      { id: "b", receipt_number: "RCP-261216-ce2b" },
    ];
    expect(await routeScannedCode("RCP261216CE2X", lookups(two))).toEqual({ kind: "choose", sales: two });
    const parts = [
      { id: "a", receipt_number: "RCP-261216-ce23" },
      { id: "b", receipt_number: "RCP-261216-ce23" },
    ];
    expect(await routeScannedCode("RCP261216CE23", lookups(parts))).toEqual({ kind: "go", to: "/pos?view_receipt=RCP-261216-ce23" });
  });

  it("offers a sale whose number is only close to the one scanned as a choice, never opens it", async () => {
    const close = { id: "c", receipt_number: "RCP-261217-c4f9" };
    const near = {
      repairByTicket: vi.fn(async () => null),
      saleByReceipt: vi.fn(async () => ({ kind: "near" as const, matches: [close] })),
    };
    expect(await routeScannedCode("RCP261217C4A1", near)).toEqual({ kind: "choose", sales: [close], near: true });
  });

  it("looks nothing up for a web address or a product barcode, and does nothing when a lookup fails", async () => {
    const l = lookups([{ id: "t1", receipt_number: "RCP-261216-ce23" }]);
    expect(await routeScannedCode("https://fix.example/p?x=1", l)).toEqual({ kind: "none" });
    expect(await routeScannedCode("12345678", l)).toEqual({ kind: "none" });
    expect(l.saleByReceipt).not.toHaveBeenCalled();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(
      await routeScannedCode("RCP261216CE23", { repairByTicket: l.repairByTicket, saleByReceipt: () => Promise.reject(new Error("down")) }),
    ).toEqual({ kind: "none" });
  });
});
