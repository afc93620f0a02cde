import { readCsvRecords, readCsvTable, writeCsv } from "./csv";

describe("CSV reader and writer", () => {
  it.each([
    ["plain", "Screen protector"],
    ["comma", "Case, black"],
    ["quotes", 'The "Pro" case'],
    ["line break", "line one\nline two"],
    ["CRLF inside", "a\r\nb"],
    ["equals", '=HYPERLINK("http://x")'],
    ["plus", "+44 7700 900123"],
    ["minus", "-5"],
    ["at", "@SUM(A1)"],
    ["tab", "\tcmd"],
    ["carriage return", "\rcmd"],
    ["already apostrophed formula", "'=1+1"],
    ["apostrophe only", "'quoted'"],
    ["empty", ""],
  ])("round trips %s", (_label, value) => {
    const text = writeCsv(["name", "other"], [[value, "x"]]);
    expect(readCsvRecords(text)).toEqual([
      ["name", "other"],
      [value, "x"],
    ]);
  });

  it.each([["=1+1"], ["+1"], ["-1"], ["@a"], ["\tx"], ["\rx"], ["'=x"]])(
    "neutralises %j so no cell of the file begins a formula",
    (value) => {
      const text = writeCsv(["v"], [[value]]);
      const cell = text.split("\n")[1];
      // The cell is quoted and its first character inside the quotes is the apostrophe.
      expect(cell.startsWith("\"'")).toBe(true);
    },
  );

  it("writes numbers and flags as they are, quotes only what needs it, ends every row with a line feed", () => {
    expect(writeCsv(["a", "b", "c", "d"], [[-2.5, true, null, 'say "hi", then go']])).toBe('a,b,c,d\n-2.5,true,,"say ""hi"", then go"\n');
  });

  it("reads a table with a byte-order mark, CRLF records, blank lines and short records", () => {
    const table = readCsvTable('\uFEFF Item_Name ,Barcode\r\n"Case, ""Pro""",123\r\n\r\nCable\r\n');
    expect(table).toEqual({
      header: ["item_name", "barcode"],
      rows: [
        { item_name: 'Case, "Pro"', barcode: "123" },
        { item_name: "Cable", barcode: "" },
      ],
    });
    expect(readCsvTable("item_name\n")).toBeNull();
  });
});
