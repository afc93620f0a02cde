import { readMoneyText, roundMoney, roundToTotal, toPence } from "./money";

describe("money", () => {
  it.each([
    [0.335, 0.34],
    [1.015, 1.02],
    [1.005, 1.01],
    [0.5 * 0.67, 0.34],
    [-1.005, -1.01],
    [-0.004, 0],
    [0.1 + 0.2, 0.3],
    [123456.785, 123456.79],
  ])("rounds %s to %s pence as the decimal amount reads", (x, pence) => {
    expect(roundMoney(x)).toBe(pence);
    expect(toPence(x)).toBe(Math.round(pence * 100));
  });

  it("gives the pence rounding moves to the largest amount", () => {
    expect(roundToTotal([0.0666, 0.0666, 0.0668], 0.2)).toEqual([0.07, 0.07, 0.06]);
    expect(roundToTotal([30, -50], -20)).toEqual([30, -50]);
    expect(roundToTotal([], 0)).toEqual([]);
  });

  it.each([
    ["12.50", 12.5],
    ["12,50", 12.5],
    [" 7 ", 7],
    [".5", 0.5],
    ["", null],
  ])("reads %j as %s", (text, value) => {
    expect(readMoneyText(text)).toEqual({ ok: true, value });
  });

  it.each([
    ["1e9", "only digits"],
    ["-5", "minus"],
    ["12.5.6", "one decimal point"],
    ["1,250.00", "only digits"],
    ["0.005", "two decimals"],
    ["£5", "only digits"],
    [".", "Enter an amount"],
  ])("refuses %j and says why", (text, words) => {
    const read = readMoneyText(text);
    expect(read.ok).toBe(false);
    if (!read.ok) expect(read.error).toContain(words);
  });
});
