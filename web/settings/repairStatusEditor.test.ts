import { describe, expect, it } from "vitest";
import { findEmailAddresses, joinEmailAddresses } from "../shared/emailAddresses";
import { addStatus, editorStatuses, promptRows, relabelStatus, removeStatus } from "./repairStatusEditor";

const list = (...keys: string[]) => keys.map((key) => ({ key, label: key, color: "blue" }));

describe("the repair status editor", () => {
  it.each([
    [list("intake", "diagnosing", "old"), "ready"],
    [list("intake", "ready", "old"), "ready_3"],
  ])("labels the third status Ready! with a key free of clashes", (statuses, key) => {
    expect(relabelStatus(statuses, 2, "Ready!")[2]).toEqual({ key, label: "Ready!", color: "blue" });
  });

  it("adds Parts to order first, then new statuses, and keeps the last status", () => {
    const added = addStatus(list("intake"), () => 7);
    expect(added[1]).toMatchObject({ key: "parts_to_order", label: "Parts to order" });
    expect(addStatus(added, () => 7)[2]).toMatchObject({ key: "status_7", label: "New status" });
    expect(removeStatus(list("intake"), 0)).toBeNull();
  });

  it("edits the stored list as it is, so a removed status stays removed", () => {
    expect(editorStatuses(list("intake", "ready")).map((s) => s.key)).toEqual(["intake", "ready"]);
    expect(editorStatuses([]).length).toBeGreaterThan(5);
  });

  it("lists the prompt's stored keys first, then the other statuses", () => {
    expect(promptRows(list("a", "b", "c"), ["c", "a", "gone"]).map((r) => [r.status.key, r.included])).toEqual([
      ["c", true],
      ["a", true],
      ["b", false],
    ]);
  });
});

describe("e-mail addresses in a recipient field", () => {
  it("finds each address once, in order, keeping the first spelling", () => {
    const found = findEmailAddresses("Parts: Ann@Shop.co.uk; bob.smith+x@mail.test, ann@shop.co.uk and not@valid");
    expect(found).toEqual(["Ann@Shop.co.uk", "bob.smith+x@mail.test"]);
    expect(joinEmailAddresses(found)).toBe("Ann@Shop.co.uk, bob.smith+x@mail.test");
    expect(findEmailAddresses("")).toEqual([]);
  });
});
