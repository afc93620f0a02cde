import { narrowingFilter, narrows } from "./narrowingSearch";

describe("a search that narrows as it is typed", () => {
  it.each([
    [[], ["a"], true],
    [["iphone"], ["iphone"], true],
    [["iphone", "1"], ["iphone", "13"], true],
    [["13"], ["iphone", "13"], true],
    [["iphone", "13"], ["iphone"], false],
    [["iphone"], ["iphon"], false],
    [["a"], [], false],
  ])("%j then %j narrows: %s", (previous, next, expected) => {
    expect(narrows(previous, next)).toBe(expected);
  });

  it("gives what a fresh filter gives, whatever was searched before, and starts again for other rows or conditions", () => {
    const rows = ["red cable", "red case", "blue cable", "blue case 13", "red case 13"];
    const matches = (row: string, words: readonly string[]) => words.every((w) => row.includes(w));
    let looked = 0;
    const filter = narrowingFilter<string>((row, words) => (looked++, matches(row, words)));
    const fresh = (words: string[]) => rows.filter((r) => matches(r, words));
    for (const words of [["c"], ["ca"], ["cas"], ["case", "1"], ["case", "13"], ["case"], ["red", "case"], []]) {
      looked = 0;
      expect(filter(rows, words)).toEqual(fresh(words));
      if (words.join() === "case,13") expect(looked).toBe(2);
    }
    // The same words over a changed list (or under another condition) look at every row again.
    filter(rows, ["red"]);
    const more = [...rows, "red plug"];
    expect(filter(more, ["red"])).toEqual(["red cable", "red case", "red case 13", "red plug"]);
    filter(more, ["red"], "Low Stock");
    looked = 0;
    filter(more, ["red", "c"], "Out of Stock");
    expect(looked).toBe(more.length);
  });
});
