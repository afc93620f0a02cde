import { safeRelativeRedirect } from "./safeRedirect";

describe("redirect targets from an address", () => {
  it.each([
    ["/pos?x=1#a", "/pos?x=1#a"],
    ["//evil.example/pos", "/dashboard"],
    ["/\\evil.example", "/dashboard"],
    ["https://evil.example/", "/dashboard"],
    ["javascript:alert(1)", "/dashboard"],
    ["pos", "/dashboard"],
    ["", "/dashboard"],
    [null, "/dashboard"],
  ])("%j → %j", (target, expected) => expect(safeRelativeRedirect(target, "/dashboard")).toBe(expected));
});
