/**
 * Raw ESC/POS receipts for printers that take text: the builder of the printer's commands, and the
 * encoding of the column layout (see receiptLayout) into them.
 *
 * Characters are sent in code page 858 (ESC t 19), which holds "£" (9C), "€" (D5) and every
 * Latin-1 letter, so every receipt uses that one page.
 */
import { columnsFor, layoutColumnReceipt, wrapText } from "./receiptLayout";
import { RECEIPT_WIDTH_DOTS, paperOf, type Align, type PaperWidth, type ReceiptData } from "./receiptTypes";

const ESC_POS_CODE_PAGE = 19;

const ESC = 0x1b;
const GS = 0x1d;
const LF = 0x0a;

/** Code page 858 bytes of U+00A0…U+00FF (Latin-1), in order. */
const CP858_LATIN1 = [
  0xff, 0xad, 0xbd, 0x9c, 0xcf, 0xbe, 0xdd, 0xf5, 0xf9, 0xb8, 0xa6, 0xae, 0xaa, 0xf0, 0xa9, 0xee, 0xf8, 0xf1, 0xfd, 0xfc, 0xef, 0xe6, 0xf4,
  0xfa, 0xf7, 0xfb, 0xa7, 0xaf, 0xac, 0xab, 0xf3, 0xa8, 0xb7, 0xb5, 0xb6, 0xc7, 0x8e, 0x8f, 0x92, 0x80, 0xd4, 0x90, 0xd2, 0xd3, 0xde, 0xd6,
  0xd7, 0xd8, 0xd1, 0xa5, 0xe3, 0xe0, 0xe2, 0xe5, 0x99, 0x9e, 0x9d, 0xeb, 0xe9, 0xea, 0x9a, 0xed, 0xe8, 0xe1, 0x85, 0xa0, 0x83, 0xc6, 0x84,
  0x86, 0x91, 0x87, 0x8a, 0x82, 0x88, 0x89, 0x8d, 0xa1, 0x8c, 0x8b, 0xd0, 0xa4, 0x95, 0xa2, 0x93, 0xe4, 0x94, 0xf6, 0x9b, 0x97, 0xa3, 0x96,
  0x81, 0xec, 0xe7, 0x98,
];

/** Typographic characters outside the code page, by the ASCII text that keeps their meaning. */
const ASCII_STAND_INS: Record<string, string> = {
  "\u2212": "-", // minus sign
  "\u2010": "-",
  "\u2011": "-",
  "\u2012": "-",
  "\u2013": "-", // en dash
  "\u2014": "-", // em dash
  "\u2015": "-",
  "\u2018": "'",
  "\u2019": "'",
  "\u201a": "'",
  "\u201c": '"',
  "\u201d": '"',
  "\u201e": '"',
  "\u2022": "*",
  "\u2026": "...",
  "\u00a0": " ",
  "\u2009": " ",
  "\u202f": " ",
};

/**
 * One byte per character in code page 858: printable ASCII as is, Latin-1 letters and signs and
 * "€" at their places in the page, dashes, quotes and the minus sign as their ASCII forms, other
 * accented letters as their base letter; anything else is dropped.
 */
export function mapEscPosText(s: string): number[] {
  const out: number[] = [];
  for (const ch of s) {
    const code = ch.codePointAt(0) ?? 0;
    const standIn = ASCII_STAND_INS[ch];
    if (standIn !== undefined) for (const c of standIn) out.push(c.charCodeAt(0));
    else if (ch === "€") out.push(0xd5);
    else if (ch === "\n") out.push(LF);
    else if (code >= 32 && code <= 126) out.push(code);
    else if (code >= 0xa0 && code <= 0xff) out.push(CP858_LATIN1[code - 0xa0]);
    else {
      const base = ch.normalize("NFD").charAt(0);
      if (/^[A-Za-z]$/.test(base)) out.push(base.charCodeAt(0));
    }
  }
  return out;
}

function lowBytes(s: string): number[] {
  return Array.from(s, (ch) => (ch.codePointAt(0) ?? 0) & 0xff);
}

const BARCODE_TYPES: Record<string, number> = { UPC_A: 0x41, CODE39: 0x45, CODE128: 0x49, EAN13: 0x43 };

/** Module widths (dots) a document barcode may use, widest first; 1 dot is too fine to scan. */
const BARCODE_MODULE_DOTS = [3, 2] as const;
/** Bar height in dots, about 10 mm on 80 mm paper and 8 mm on 58 mm. */
const BARCODE_HEIGHT_DOTS: Record<PaperWidth, number> = { "80mm": 80, "58mm": 64 };

export interface Code128Plan {
  /** The GS k data: code-set selections ("{B", "{C") and the characters or digit pairs. */
  data: number[];
  /** Width in modules: start, data and switch symbols and check (11 each), stop (13). */
  modules: number;
}

const isDigit = (c: number) => c >= 0x30 && c <= 0x39;

/**
 * CODE128 data for an ESC/POS printer: code set B, with runs of digits in code set C where that
 * takes fewer symbols (at least four digits at either end, six in the middle). Null when the
 * value holds a character that set B cannot carry.
 */
export function planCode128(value: string): Code128Plan | null {
  const chars = Array.from(value, (ch) => ch.codePointAt(0) ?? 0);
  if (chars.length === 0 || chars.some((c) => c < 0x20 || c > 0x7e)) return null;
  const data: number[] = [];
  let symbols = 0;
  let set: "B" | "C" | null = null;
  const select = (next: "B" | "C") => {
    if (set === next) return;
    data.push(0x7b, next.charCodeAt(0));
    // The first selection is the start symbol, counted below.
    if (set !== null) symbols += 1;
    set = next;
  };
  let i = 0;
  while (i < chars.length) {
    let run = 0;
    while (i + run < chars.length && isDigit(chars[i + run])) run += 1;
    const atEdge = i === 0 || i + run === chars.length;
    if (run >= (atEdge ? 4 : 6)) {
      // An odd run leaves one digit in set B: the last at the very start, else the first.
      if (run % 2 === 1 && i === 0) run -= 1;
      else if (run % 2 === 1) {
        select("B");
        data.push(chars[i]);
        symbols += 1;
        i += 1;
        run -= 1;
      }
      select("C");
      for (let k = 0; k < run; k += 2) {
        data.push((chars[i + k] - 0x30) * 10 + (chars[i + k + 1] - 0x30));
        symbols += 1;
      }
      i += run;
      continue;
    }
    select("B");
    const c = chars[i];
    // "{" opens a code-set selection, so a literal one is sent twice.
    if (c === 0x7b) data.push(0x7b, 0x7b);
    else data.push(c);
    symbols += 1;
    i += 1;
  }
  return { data, modules: 11 * (symbols + 2) + 13 };
}

/** The widest module (in dots) at which the barcode fits the paper's printable width, or null. */
export function barcodeModuleDotsFor(modules: number, paper: PaperWidth): number | null {
  const dots = RECEIPT_WIDTH_DOTS[paper];
  return BARCODE_MODULE_DOTS.find((w) => modules * w <= dots) ?? null;
}

/** The data and module width of a CODE128 barcode on this paper; null when it cannot fit. */
function fitCode128(value: string, paper: PaperWidth): { data: number[]; moduleDots: number } | null {
  const plan = planCode128(value);
  if (!plan || plan.data.length > 255) return null;
  const moduleDots = barcodeModuleDotsFor(plan.modules, paper);
  return moduleDots === null ? null : { data: plan.data, moduleDots };
}

function code128FitsPaper(value: string, paper: PaperWidth): boolean {
  return fitCode128(value, paper) !== null;
}

class EscPosBuilder {
  private bytes: number[] = [];

  init(): this {
    return this.raw([ESC, 0x40]);
  }
  codePage(n = 0): this {
    return this.raw([ESC, 0x74, n]);
  }
  align(a: Align | string): this {
    return this.raw([ESC, 0x61, a === "left" ? 0 : a === "center" ? 1 : 2]);
  }
  bold(on = true): this {
    return this.raw([ESC, 0x45, on ? 1 : 0]);
  }
  underline(on = true): this {
    return this.raw([ESC, 0x2d, on ? 1 : 0]);
  }
  doubleWidth(on = true): this {
    return this.raw([ESC, 0x21, on ? 0x20 : 0]);
  }
  doubleHeight(on = true): this {
    return this.raw([ESC, 0x21, on ? 0x10 : 0]);
  }
  normalSize(): this {
    return this.raw([ESC, 0x21, 0]);
  }
  feed(n = 1): this {
    return this.raw([ESC, 0x64, n]);
  }
  cut(partial = true, suppress = false): this {
    this.feed(3);
    return suppress ? this : this.raw([GS, 0x56, partial ? 1 : 0]);
  }
  beep(): this {
    return this.raw([ESC, 0x42, 3, 2]);
  }
  cashDrawer(pin = 0): this {
    return this.raw([ESC, 0x70, pin, 0x32, 0xfa]);
  }
  /**
   * A barcode sized for the paper: module width (GS w), height (GS h) and no printed digits
   * (GS H 0; the receipt prints the number itself), then the symbol. CODE128 uses the shortest
   * code-set mix; a code too wide for the paper (see `code128FitsPaper`) is left out.
   */
  barcode(data: string, type = "CODE128", paper: PaperWidth = "80mm"): this {
    const m = BARCODE_TYPES[type] ?? 0x49;
    const fit = m === 0x49 ? fitCode128(data, paper) : { data: lowBytes(data).slice(0, 255), moduleDots: 2 };
    if (!fit) return this;
    return this.raw([GS, 0x77, fit.moduleDots, GS, 0x68, BARCODE_HEIGHT_DOTS[paper], GS, 0x48, 0]).raw([
      GS,
      0x6b,
      m,
      fit.data.length,
      ...fit.data,
    ]);
  }
  qr(data: string, size = 6): this {
    const body = lowBytes(data);
    const n = body.length + 3;
    return this.raw([GS, 0x28, 0x6b, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00])
      .raw([GS, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x43, size])
      .raw([GS, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x45, 0x30])
      .raw([GS, 0x28, 0x6b, n & 0xff, (n >> 8) & 0xff, 0x31, 0x50, 0x30, ...body])
      .raw([GS, 0x28, 0x6b, 0x03, 0x00, 0x31, 0x51, 0x30]);
  }
  text(s: string): this {
    return this.raw(mapEscPosText(s));
  }
  line(s = ""): this {
    return this.text(s).raw([LF]);
  }
  raw(bytes: ArrayLike<number>): this {
    for (let i = 0; i < bytes.length; i += 1) this.bytes.push(bytes[i] & 0xff);
    return this;
  }
  encode(): Uint8Array {
    return Uint8Array.from(this.bytes);
  }
}

/** The ESC/POS language of the column layout. */
export function buildEscPosReceipt(data: ReceiptData, suppressCut = false): Uint8Array {
  const b = new EscPosBuilder().init().codePage(ESC_POS_CODE_PAGE);
  const paper = paperOf(data.width);
  for (const op of layoutColumnReceipt(data)) {
    switch (op.op) {
      case "align":
        b.align(op.align);
        break;
      case "bold":
        b.bold(op.on);
        break;
      case "line":
        // Header and footer lines break between words within the roll; the printer would break them anywhere.
        if (op.only !== "text") for (const piece of op.wrap ? wrapText(op.text, columnsFor(data.width)) : [op.text]) b.line(piece);
        break;
      case "shopName":
        // ESC ! resets emphasis, so bold goes on after the size change. Each letter takes two columns, so
        // the name is wrapped to half the roll's width.
        b.doubleWidth(true).bold(true);
        for (const piece of wrapText(op.text, Math.floor(columnsFor(data.width) / 2))) b.line(piece);
        b.normalSize().bold(false);
        break;
      case "barcode":
        if (code128FitsPaper(op.value, paper)) b.barcode(op.value, "CODE128", paper);
        else console.warn("[Print] Receipt barcode left out: too wide for the paper", op.value);
        break;
      case "qr":
        b.qr(op.url, 6);
        break;
    }
  }
  if (data.openCashDrawer === true) b.cashDrawer(0);
  b.cut(true, suppressCut);
  return b.encode();
}
