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

  it("gives what a fresh filter gives, whatever was searched before, and reads a changed list's texts again", () => {
    const rows = [{ t: "red cable" }, { t: "red case" }, { t: "blue cable" }, { t: "blue case 13" }, { t: "red case 13" }];
    let read = 0;
    const filter = narrowingFilter<{ t: string }>((r) => (read++, r.t));
    const fresh = (list: typeof rows, words: string[]) => list.filter((r) => words.every((w) => r.t.includes(w)));
    for (const words of [["c"], ["ca"], ["cas"], ["case", "1"], ["case", "13"], ["case"], ["red", "case"], []]) {
      expect(filter(rows, words)).toEqual(fresh(rows, words));
    }
    // Every row matching gives the list itself back, not a copy of it.
    expect(filter(rows, ["e"])).toBe(rows);
    // Each row's text was read once for all those searches.
    expect(read).toBe(rows.length);
    filter(rows, ["red"]);
    const more = [...rows, { t: "red plug" }];
    expect(filter(more, ["red"]).map((r) => r.t)).toEqual(["red cable", "red case", "red case 13", "red plug"]);
    expect(filter(more, ["red", "13"]).map((r) => r.t)).toEqual(["red case 13"]);
  });
});
