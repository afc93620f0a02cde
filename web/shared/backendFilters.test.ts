import { containsPattern, escapeLikePattern } from "./backendFilters";

it.each([
  ["50% off", "50\\% off"],
  ["a_b", "a\\_b"],
  ["back\\slash", "back\\\\slash"],
  ["plain", "plain"],
  ["a*b", "a_b"],
])("escapes %s", (text, escaped) => {
  expect(escapeLikePattern(text)).toBe(escaped);
});

it("wraps trimmed text for a contains match", () => {
  expect(containsPattern("  iPhone_13 ")).toBe("%iPhone\\_13%");
});
