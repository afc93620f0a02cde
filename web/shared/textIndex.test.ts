import { describe, expect, it } from "vitest";
import { TextIndex } from "./textIndex";

describe("TextIndex", () => {
  it("numbers texts in the order they first come and keeps the numbers as it grows", () => {
    const index = new TextIndex(2);
    const texts = Array.from({ length: 500 }, (_, i) => `RCP${String(i % 250).padStart(6, "0")}`);
    const numbers = texts.map((t) => index.add(t));
    expect(numbers.slice(0, 250)).toEqual(Array.from({ length: 250 }, (_, i) => i));
    // The second time round every text keeps its first number.
    expect(numbers.slice(250)).toEqual(numbers.slice(0, 250));
    expect(index.size).toBe(250);
    expect(texts.slice(0, 250).map((t) => index.indexOf(t))).toEqual(numbers.slice(0, 250));
    expect(index.texts[7]).toBe("RCP000007");
  });

  it.each([
    ["an unknown text", "RCP999999"],
    ["the empty text", ""],
    ["a text differing only in case", "rcp000001"],
  ])("answers -1 for %s", (_, text) => {
    const index = new TextIndex();
    index.add("RCP000001");
    index.add("RCP000002");
    expect(index.indexOf(text)).toBe(-1);
  });
});
