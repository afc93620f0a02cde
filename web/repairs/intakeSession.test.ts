import { PAGE_STATE_KEY, clearPageState, savePageState } from "../shared/pageState";
import { addPatternDot } from "./PatternGrid";
import { keepIntake, keptIntake, restoredFields } from "./intakeSession";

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
    // The kept state itself, not the stamp beside it, whose digits may hold the PIN's by chance.
    const kept = JSON.stringify(JSON.parse(stored).repairs.state);
    expect(kept).not.toContain("1-5-9");
    expect(kept).not.toContain("4321");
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

  it("puts the kept fields back over the stored repair, whose own PIN and pattern stay, and asks a new intake for them again", () => {
    keepIntake({ formOpen: true, editId: "r1", draftId: null, form: { colour: "Red", lock_type: "pattern", lock_pattern: "7-8-9" } });
    const stored = { id: "r1", colour: "Black", lock_type: "pattern", lock_pattern: "1-5-9", pin: "" };
    expect(restoredFields(stored, keptIntake())).toEqual({ id: "r1", colour: "Red", lock_type: "pattern", lock_pattern: "1-5-9", pin: "" });
    keepIntake({ formOpen: true, editId: null, draftId: "d1", form: { colour: "Red", lock_type: "pin", pin: "0000" } });
    expect(restoredFields({ pin: "", lock_pattern: "" }, keptIntake())).toMatchObject({ pin: "", lock_secret_masked: true, colour: "Red" });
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
