import { repairIdOfLine } from "./repairLines";

const R = "5e3d0000-0000-4000-8000-0000000000a1";

describe("which repair a sold line pays for", () => {
  it.each([
    { name: "its own repair id", line: { id: "x", repair_id: R, source: "inventory" }, repair: R },
    { name: "a deposit line", line: { id: `deposit-${R}-1700000000000`, source: "service" }, repair: R },
    { name: 'a "Repair:" line keyed by the repair', line: { id: R, name: "Repair: screen", source: "service" }, repair: R },
    { name: "a line without a source counts as a service", line: { id: `deposit-${R}-2` }, repair: R },
    { name: "a stock line with a deposit-like id", line: { id: `deposit-${R}-1`, source: "inventory" }, repair: null },
    { name: 'a "Repair:" line whose id is no uuid', line: { id: "tile-1", name: "Repair: screen", source: "service" }, repair: null },
    { name: "a plain service line", line: { id: R, name: "Screen", source: "service" }, repair: null },
  ])("$name", ({ line, repair }) => {
    expect(repairIdOfLine(line)).toBe(repair);
  });
});
