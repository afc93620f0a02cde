import { PAGE_STATE_KEY, clearPageState, savePageState } from "../shared/pageState";
import { addPatternDot } from "./PatternGrid";
import { keepIntake, keptIntake } from "./intakeSession";

beforeEach(() => {
  sessionStorage.clear();
  clearPageState();
});

describe("keeping the open intake over a lock", () => {
  it("keeps the form beside the page's other state with the device's PIN and pattern masked, and forgets it on close", () => {
    savePageState("repairs", { detailOpen: true, detailId: "r9" });
    keepIntake({
      formOpen: true,
      editId: null,
      draftId: "d1",
      form: {
        customer_first_name: "Jo",
        lock_type: "pattern",
        lock_pattern: "1-5-9",
        pin: "4321",
        custom_fields: [{ key: "k", value: "v" }],
      },
    });
    const stored = sessionStorage.getItem(PAGE_STATE_KEY) ?? "";
    expect(stored).not.toContain("1-5-9");
    expect(stored).not.toContain("4321");
    expect(keptIntake()).toMatchObject({
      draftId: "d1",
      form: {
        customer_first_name: "Jo",
        lock_type: "pattern",
        lock_pattern: null,
        pin: null,
        lock_secret_masked: true,
        custom_fields: [{ key: "k", value: "v" }],
      },
    });
    expect(JSON.parse(stored).repairs.state).toMatchObject({ detailOpen: true, detailId: "r9" });
    keepIntake(null);
    expect(keptIntake()).toBeNull();
    expect(JSON.parse(sessionStorage.getItem(PAGE_STATE_KEY) ?? "{}").repairs.state.detailId).toBe("r9");
  });
});

describe("drawing a pattern", () => {
  it.each([
    ["", 5, "5"],
    ["1-2", 3, "1-2-3"],
    ["1-2-3", 2, "1-2-3"],
    ["1", 0, "1"],
    ["1", 10, "1"],
  ])("%j + dot %i gives %j", (before, dot, after) => {
    expect(addPatternDot(before, dot)).toBe(after);
  });
});
