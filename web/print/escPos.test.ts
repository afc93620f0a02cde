import { describe, expect, it } from "vitest";
import { buildEscPosReceipt, mapEscPosText, planCode128 } from "./escPos";
import { buildReceiptTextLines } from "./receiptPlainText";
import type { ReceiptData } from "./receiptTypes";

type Token =
  | { op: "init" | "beep" }
  | { op: "codePage" | "align" | "bold" | "underline" | "size" | "feed" | "cut" | "barWidth" | "barHeight" | "barText"; n: number }
  | { op: "drawer"; bytes: number[] }
  | { op: "barcode"; type: number; data: number[] }
  | { op: "qr"; fn: number; args: number[] }
  | { op: "line"; bytes: number[]; bold: boolean; size: number; align: number };

/** Reads the command stream back, tracking the print state that each text line is printed in. */
function tokenize(bytes: Uint8Array): Token[] {
  const out: Token[] = [];
  let i = 0;
  let text: number[] = [];
  const state = { bold: false, size: 0, align: 0 };
  const need = (n: number) => {
    if (i + n > bytes.length) throw new Error(`truncated command at ${i}`);
  };
  while (i < bytes.length) {
    const b = bytes[i];
    if (b === 0x1b || b === 0x1d) {
      if (text.length) throw new Error(`text without line feed before command at ${i}`);
      need(2);
      const c = bytes[i + 1];
      if (b === 0x1b && c === 0x40) {
        out.push({ op: "init" });
        i += 2;
      } else if (b === 0x1b && c === 0x42) {
        need(4);
        out.push({ op: "beep" });
        i += 4;
      } else if (b === 0x1b && c === 0x70) {
        need(5);
        out.push({ op: "drawer", bytes: [...bytes.slice(i, i + 5)] });
        i += 5;
      } else if (b === 0x1d && c === 0x6b) {
        need(4);
        const len = bytes[i + 3];
        need(4 + len);
        out.push({ op: "barcode", type: bytes[i + 2], data: [...bytes.slice(i + 4, i + 4 + len)] });
        i += 4 + len;
      } else if (b === 0x1d && c === 0x28) {
        need(5);
        const len = bytes[i + 3] + 256 * bytes[i + 4];
        need(5 + len);
        const body = [...bytes.slice(i + 5, i + 5 + len)];
        out.push({ op: "qr", fn: body[1], args: body });
        i += 5 + len;
      } else {
        need(3);
        const n = bytes[i + 2];
        const escOps: Record<number, "codePage" | "align" | "bold" | "underline" | "size" | "feed"> = {
          0x74: "codePage",
          0x61: "align",
          0x45: "bold",
          0x2d: "underline",
          0x21: "size",
          0x64: "feed",
        };
        const gsOps: Record<number, "cut" | "barWidth" | "barHeight" | "barText"> = {
          0x56: "cut",
          0x77: "barWidth",
          0x68: "barHeight",
          0x48: "barText",
        };
        const op = b === 0x1b ? escOps[c] : gsOps[c];
        if (!op) throw new Error(`unknown command ${b.toString(16)} ${c.toString(16)} at ${i}`);
        if (op === "bold") state.bold = n === 1;
        if (op === "size") state.size = n;
        if (op === "align") state.align = n;
        out.push({ op, n });
        i += 3;
      }
    } else if (b === 0x0a) {
      out.push({ op: "line", bytes: text, ...state });
      text = [];
      i += 1;
    } else {
      text.push(b);
      i += 1;
    }
  }
  if (text.length) throw new Error("trailing text without line feed");
  return out;
}

const latin = (bytes: number[]) => String.fromCharCode(...bytes);
const lines = (tokens: Token[]) => tokens.filter((t): t is Extract<Token, { op: "line" }> => t.op === "line");
const textOf = (tokens: Token[]) => lines(tokens).map((t) => latin(t.bytes));

const sale: ReceiptData = {
  title: "RECEIPT",
  shopName: "Corner Fix",
  shopAddress: "1 High St\nLeeds",
  ticketNumber: "RCP-1",
  date: "12/05/2026, 14:30",
  lines: [{ label: "Staff", value: "Sam Jones" }],
  items: [
    { name: "Screen protector", qty: 1, price: 12.99 },
    { name: "Cable", qty: 2, price: 7.99, note: "1m" },
  ],
  totals: [
    { label: "Subtotal", value: "£28.97" },
    { label: "VAT @ 20%", value: "£5.79" },
  ],
  paymentMethod: "cash",
  cashReceived: 0,
  changeDue: 0,
  footer: "Thanks",
};

describe("buildEscPosReceipt", () => {
  it.each([
    ["58mm", 32],
    ["80mm", 48],
    [undefined, 48],
  ] as const)("lays a %s receipt out on %i columns", (width, cols) => {
    const text = textOf(tokenize(buildEscPosReceipt({ ...sale, width })));
    expect(text).toContain("-".repeat(cols));
    expect(text.some((l) => l.startsWith("-") && l.length !== cols)).toBe(false);
    const row = text.find((l) => l.includes("Screen protector"))!;
    expect(row).toHaveLength(cols - 1);
    expect(row.endsWith("£28.97".replace("28.97", "12.99").replace("£", "\x9c"))).toBe(true);
    expect(text.find((l) => l.startsWith("Subtotal:"))).toHaveLength(cols);
  });

  const address = "Unit 14 Riverside Industrial Estate Longbridge Road Birmingham";
  it.each([
    ["58mm", 32, "center", "shopAddress"],
    ["80mm", 48, "left", "shopAddress"],
    ["58mm", 32, "center", "footer"],
    ["80mm", 48, "left", "footer"],
  ] as const)("wraps a long line on %s (%i columns), %s-aligned, in the %s, by words", (width, cols, headerAlignment, field) => {
    const text = textOf(tokenize(buildEscPosReceipt({ ...sale, width, [field]: address, config: { headerAlignment } })));
    const start = text.findIndex((l) => l.startsWith("Unit 14"));
    const printed = text.slice(start, start + 3);
    expect(printed.join(" ")).toContain(address);
    for (const l of printed) expect(l.length).toBeLessThanOrEqual(cols);
    // Every printed piece ends and starts on a whole word.
    const words = new Set(address.split(" "));
    for (const l of printed.filter((p) => p && address.includes(p))) for (const w of l.split(" ")) expect(words.has(w)).toBe(true);
  });

  it("maps the money symbols and Latin-1 letters in one code page and keeps the shop name bold at double width", () => {
    const tokens = tokenize(buildEscPosReceipt({ ...sale, shopName: "Café £5 €" }));
    expect(tokens.slice(0, 2)).toEqual([{ op: "init" }, { op: "codePage", n: 19 }]);
    const name = lines(tokens)[0];
    expect(name.bytes).toEqual([0x43, 0x61, 0x66, 0x82, 0x20, 0x9c, 0x35, 0x20, 0xd5]);
    expect([name.bold, name.size]).toEqual([true, 0x20]);
    const after = lines(tokens)[1];
    expect([after.bold, after.size]).toEqual([false, 0]);
  });

  it("prints the texts each rule asks for", () => {
    const tokens = tokenize(buildEscPosReceipt(sale));
    const byText = new Map(lines(tokens).map((t) => [latin(t.bytes), t]));
    const text = textOf(tokens);
    expect(byText.get(text.find((l) => l.startsWith("Subtotal"))!)!.bold).toBe(true);
    expect(byText.get(text.find((l) => l.startsWith("VAT"))!)!.bold).toBe(false);
    expect(text).toContain("Change Due: \x9c0.00");
    expect(text.some((l) => l.startsWith("Cash Received"))).toBe(false);
    expect(text).toEqual(expect.arrayContaining(["Date: 12/05/2026", "Time: 14:30", "Staff: Sam Jones", "Paid: Cash"]));
    // The em dash before the note is not in the code page: it prints as "-".
    expect(text.some((l) => l.includes("Cable - 1m"))).toBe(true);
    expect(text.filter((l) => l === "1 High St" || l === "Leeds")).toHaveLength(2);
  });

  it("wraps a long item name onto continuation lines indented by five spaces", () => {
    const long = "Replacement battery for an older phone with a very long model name";
    const text = textOf(tokenize(buildEscPosReceipt({ ...sale, width: "58mm", items: [{ name: long, qty: 1000, price: 1 }] })));
    const first = text.findIndex((l) => l.includes("Replacement"));
    expect(text[first].slice(0, 5)).toBe("1000 ");
    expect(text[first + 1].startsWith("     ")).toBe(true);
    expect(text[first + 1]).toHaveLength(31);
    const words = text
      .slice(first, first + 4)
      .map((l) => l.slice(5, 5 + 15).trim())
      .join(" ");
    expect(words.startsWith("Replacement battery for an older")).toBe(true);
  });

  it.each([
    [
      "cut",
      false,
      false,
      [
        { op: "feed", n: 3 },
        { op: "cut", n: 1 },
      ],
    ],
    ["no cut", true, false, [{ op: "feed", n: 3 }]],
    [
      "drawer and cut",
      false,
      true,
      [
        { op: "drawer", bytes: [0x1b, 0x70, 0, 0x32, 0xfa] },
        { op: "feed", n: 3 },
        { op: "cut", n: 1 },
      ],
    ],
  ] as const)("ends with %s", (_name, suppress, drawer, tail) => {
    const bytes = buildEscPosReceipt({ ...sale, openCashDrawer: drawer }, suppress);
    const tokens = tokenize(bytes);
    expect(tokens.slice(-tail.length)).toEqual(tail);
    expect(tokens.filter((t) => t.op === "drawer")).toHaveLength(drawer ? 1 : 0);
  });

  it("sends the document barcode with its code set and the QR with its store command", () => {
    const url = "https://ex.am/p/1234"; // 20 characters
    const bytes = buildEscPosReceipt({ ...sale, barcodeData: "RCP-1", qrUrl: url, qrMessage: "Scan me" });
    const tokens = tokenize(bytes);
    expect(tokens.find((t) => t.op === "barcode")).toEqual({ op: "barcode", type: 0x49, data: [...Buffer.from("{BRCP-1")] });
    expect(tokens.filter((t) => t.op === "qr").map((t) => (t as { fn: number }).fn)).toEqual([0x41, 0x43, 0x45, 0x50, 0x51]);
    const store = [0x1d, 0x28, 0x6b, 0x17, 0x00, 0x31, 0x50, 0x30, ...Buffer.from(url)];
    const at = bytes.findIndex((_b, i) => store.every((s, j) => bytes[i + j] === s));
    expect(at).toBeGreaterThan(0);
    expect(textOf(tokens)).toContain("Scan me");
  });
});

/** Reads GS k CODE128 data back: the text it carries and its width in modules. */
function readCode128(data: number[]): { text: string; modules: number; sets: string } {
  let set = "";
  let sets = "";
  let text = "";
  let symbols = 0;
  for (let i = 0; i < data.length; i += 1) {
    if (data[i] === 0x7b && data[i + 1] !== 0x7b) {
      set = String.fromCharCode(data[i + 1]);
      sets += set;
      i += 1;
      symbols += 1;
    } else if (set === "C") {
      text += String(data[i]).padStart(2, "0");
      symbols += 1;
    } else {
      text += String.fromCharCode(data[i]);
      if (data[i] === 0x7b) i += 1;
      symbols += 1;
    }
  }
  // The first selection is the start symbol; the check symbol and the 13-module stop follow.
  return { text, modules: 11 * (symbols + 1) + 13, sets };
}

describe("ESC/POS barcodes", () => {
  const receiptNumber = "RCP-240512-0042";
  it.each([
    ["80mm", 576, 3],
    ["58mm", 384, 2],
  ] as const)("sizes a receipt number's barcode to %s paper (%i dots)", (width, dots, moduleDots) => {
    const tokens = tokenize(buildEscPosReceipt({ ...sale, width, barcodeData: receiptNumber }));
    const at = tokens.findIndex((t) => t.op === "barcode");
    expect(tokens.slice(at - 3, at)).toEqual([
      { op: "barWidth", n: moduleDots },
      { op: "barHeight", n: width === "80mm" ? 80 : 64 },
      { op: "barText", n: 0 },
    ]);
    const bar = tokens[at] as Extract<Token, { op: "barcode" }>;
    const { text, modules } = readCode128(bar.data);
    expect(text).toBe(receiptNumber);
    // Set C for the digit runs: 178 modules against 200 in set B alone.
    expect(modules).toBe(178);
    expect(modules * moduleDots).toBeLessThanOrEqual(dots);
    expect(textOf(tokens)).toContain(receiptNumber);
  });

  it.each([
    ["digits only", "12345678", "C"],
    ["an odd run at the start, its last digit in set B", "12345AB", "CB"],
    ["an odd run at the end, its first digit in set B", "AB12345", "BC"],
    ["a short middle run in set B", "AB1234CD", "B"],
    ["a long middle run", "AB123456CD", "BCB"],
    ["a brace, doubled", "A{B", "B"],
  ])("encodes %s", (_name, value, sets) => {
    const plan = planCode128(value)!;
    const read = readCode128(plan.data);
    expect(read).toEqual({ text: value, modules: plan.modules, sets });
  });

  it("leaves a barcode too wide for the paper out and keeps its number printed", () => {
    const long = "REPAIR-ABCDEFGHIJKLMNOPQRSTUV";
    const tokens = tokenize(buildEscPosReceipt({ ...sale, width: "58mm", barcodeData: long }));
    expect(tokens.some((t) => t.op === "barcode" || t.op === "barWidth")).toBe(false);
    expect(textOf(tokens)).toContain(long);
    expect(planCode128("RCP-1é")).toBeNull();
  });
});

describe("ESC/POS text", () => {
  it.each([
    ["a minus sign", "Discount \u2212£2.50", "Discount -\x9c2.50"],
    ["dashes", "A \u2014 B \u2013 C", "A - B - C"],
    ["Latin-1 letters", "Crème brûlée für Øre", "Cr\x8ame br\x96l\x82e f\x81r \x9dre"],
    ["other accents as the base letter", "Dvořák", "Dvor\xa0k"],
    ["quotes and the ellipsis", "\u201cHi\u201d it\u2019s\u2026", '"Hi" it\'s...'],
  ])("keeps the meaning of %s", (_name, text, bytes) => {
    expect(mapEscPosText(text)).toEqual(Array.from(bytes, (c) => c.charCodeAt(0)));
  });
});

describe("buildReceiptTextLines", () => {
  it("lays the same receipt out as centred plain text", () => {
    const text = buildReceiptTextLines({ ...sale, width: "58mm", barcodeData: "RCP-1" });
    expect(text[0]).toBe(`${" ".repeat(11)}CORNER FIX`);
    expect(text).toContain(`${" ".repeat(8)}[BARCODE: RCP-1]`);
    expect(text).toContain("Payment: Cash");
    expect(text.slice(-2)).toEqual(["", ""]);
    expect(text.every((l) => l.length <= 32)).toBe(true);
  });
});

describe("the double-width shop name", () => {
  it.each([
    ["58mm", 16],
    ["80mm", 24],
  ] as const)("wraps to half the columns of a %s roll", (width, half) => {
    const bytes = Buffer.from(buildEscPosReceipt({ title: "RECEIPT", width, shopName: "Corner Phone Fixes and Repairs Ltd" })).toString(
      "latin1",
    );
    const start = bytes.indexOf("\x1b!\x20");
    const name = bytes
      .slice(start + 3, bytes.indexOf("\x1b!\x00", start))
      .replaceAll("\x1bE\x01", "")
      .replaceAll("\x1bE\x00", "");
    const rows = name.split("\n").filter(Boolean);
    expect(rows.join(" ")).toBe("Corner Phone Fixes and Repairs Ltd");
    for (const row of rows) expect(row.length).toBeLessThanOrEqual(half);
  });
});
