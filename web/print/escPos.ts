/**
 * Raw ESC/POS receipts for printers that take text, and the same receipt as plain text lines
 * (previews and the last-resort image).
 *
 * Characters are sent in code page 858 (ESC t 19), which holds both "£" (9C) and "€" (D5), so
 * every receipt uses that one page.
 */
import { isNumber, itemLineTotal, itemPrice, splitReceiptDate, staffDisplayName, titleCase } from "./receiptText";
import type { Align, ReceiptData, ReceiptItem } from "./receiptTypes";

export const ESC_POS_CODE_PAGE = 19;

const ESC = 0x1b;
const GS = 0x1d;
const LF = 0x0a;

/** One byte per character: printable ASCII as is, the two money symbols mapped, the rest dropped. */
export function mapEscPosText(s: string): number[] {
  const out: number[] = [];
  for (const ch of s) {
    const code = ch.codePointAt(0) ?? 0;
    if (ch === "£") out.push(0x9c);
    else if (ch === "€") out.push(0xd5);
    else if (ch === "\n") out.push(LF);
    else if (code >= 32 && code <= 126) out.push(code);
  }
  return out;
}

function lowBytes(s: string): number[] {
  return Array.from(s, (ch) => (ch.codePointAt(0) ?? 0) & 0xff);
}

const BARCODE_TYPES: Record<string, number> = { UPC_A: 0x41, CODE39: 0x45, CODE128: 0x49, EAN13: 0x43 };

export class EscPosBuilder {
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
  /** CODE128 data goes out with the "{B" code-set prefix, which the length counts. */
  barcode(data: string, type = "CODE128"): this {
    const m = BARCODE_TYPES[type] ?? 0x49;
    const body = lowBytes(m === 0x49 ? `{B${data}` : data).slice(0, 255);
    return this.raw([GS, 0x6b, m, body.length, ...body]);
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

export function columnsFor(width: unknown): number {
  return width === "58mm" ? 32 : 48;
}

export function wrapText(text: string, width: number): string[] {
  const t = text.trim();
  if (t === "") return [""];
  if (t.length <= width) return [t];
  const lines: string[] = [];
  let current = "";
  for (const word of t.split(/\s+/)) {
    if (word.length > width) {
      if (current) lines.push(current);
      current = "";
      for (let i = 0; i < word.length; i += width) {
        const piece = word.slice(i, i + width);
        if (piece.length === width) lines.push(piece);
        else current = piece;
      }
      continue;
    }
    if (!current) current = word;
    else if (current.length + 1 + word.length <= width) current += ` ${word}`;
    else {
      lines.push(current);
      current = word;
    }
  }
  if (current) lines.push(current);
  return lines;
}

export function twoColumns(width: number, left: string, right: string): string {
  return left.padEnd(width - right.length, " ") + right;
}

export function itemRows(width: number, qty: string, text: string, amount: string): string[] {
  const a = Math.max(amount.length, 8);
  const t = Math.max(6, width - 4 - a - 2);
  const parts = wrapText(text, t);
  const first = `${qty.slice(0, 4).padStart(4, " ")} ${parts[0].padEnd(t, " ").slice(0, t)}${amount.padStart(a, " ")}`;
  return [first, ...parts.slice(1).map((p) => `     ${p.padEnd(t, " ")}${" ".repeat(a)}`)];
}

function money(cur: string, n: number): string {
  return `${cur}${n.toFixed(2)}`;
}

/** Where the builder's lines go: printer bytes or plain text. */
interface ReceiptSink {
  readonly text: boolean;
  align(a: Align | string): void;
  bold(on: boolean): void;
  line(s?: string): void;
}

class ByteSink implements ReceiptSink {
  readonly text = false;
  constructor(readonly b: EscPosBuilder) {}
  align(a: Align | string) {
    this.b.align(a);
  }
  bold(on: boolean) {
    this.b.bold(on);
  }
  line(s = "") {
    this.b.line(s);
  }
}

class TextSink implements ReceiptSink {
  readonly text = true;
  readonly lines: string[] = [];
  private centred = false;
  constructor(readonly width: number) {}
  align(a: Align | string) {
    this.centred = a === "center";
  }
  bold() {}
  line(s = "") {
    if (!this.centred) {
      this.lines.push(s);
      return;
    }
    const cut = s.slice(0, this.width);
    this.lines.push(" ".repeat(Math.floor((this.width - cut.length) / 2)) + cut);
  }
}

function qtyText(item: ReceiptItem): string {
  return String(isNumber(item.qty) ? item.qty : 1);
}

function withNote(name: string, note: string | undefined): string {
  const n = note?.trim();
  return n ? `${name} — ${n}` : name;
}

function writeReceipt(data: ReceiptData, sink: ReceiptSink, bytes: EscPosBuilder | null): void {
  const config = data.config ?? {};
  const W = columnsFor(data.width);
  const rule = "-".repeat(W);
  const headerAlign = config.headerAlignment ?? "center";
  const cur = data.currencySymbol ?? "£";
  const headerLines = (text: string) => {
    for (const raw of text.split("\n")) {
      if (!sink.text) sink.line(raw);
      else if (headerAlign === "center") for (const l of wrapText(raw, W)) sink.line(l);
      else sink.line(raw);
    }
  };

  let headerPrinted = false;
  if (config.showCustomHeader && config.customHeader) {
    sink.align(headerAlign);
    headerLines(config.customHeader);
    sink.line();
    headerPrinted = true;
  }
  sink.align(headerAlign);
  if (config.showShopName !== false && data.shopName) {
    if (bytes) {
      // ESC ! resets emphasis, so bold goes on after the size change.
      bytes.doubleWidth(true).bold(true).line(data.shopName).normalSize().bold(false);
    } else sink.line(data.shopName.toUpperCase());
    headerPrinted = true;
  }
  const headerFields: [boolean, string | undefined][] = [
    [config.showShopAddress !== false, data.shopAddress],
    [config.showShopPhone !== false, data.shopPhone],
    [config.showShopEmail === true, data.shopEmail],
    [config.showVatNumber === true, data.vatNumber ? `VAT: ${data.vatNumber}` : undefined],
  ];
  for (const [shown, value] of headerFields) {
    if (shown && value) {
      headerLines(value);
      headerPrinted = true;
    }
  }
  if (headerPrinted) sink.line();

  sink.align("center");
  sink.bold(true);
  sink.line(data.title);
  sink.bold(false);
  if (data.subtitle) sink.line(data.subtitle);
  sink.line(rule);
  sink.align("left");

  let metaPrinted = false;
  const prefix = config.receiptShowTicketLabel ? "Ticket: " : "";
  if (data.barcodeData) {
    sink.align("center");
    sink.line(prefix + data.barcodeData);
    if (bytes) bytes.barcode(data.barcodeData);
    else sink.line(`[BARCODE: ${data.barcodeData}]`);
    sink.align("left");
    metaPrinted = true;
  } else if (data.ticketNumber) {
    sink.line(prefix + data.ticketNumber);
    metaPrinted = true;
  }
  if (data.date) {
    const { date, time } = splitReceiptDate(data.date);
    const labels = config.receiptShowDateTimeLabels !== false;
    if (time === null) sink.line(`Date: ${data.date}`);
    else if (config.receiptDateTimeSameLine) sink.line(`${labels ? "Date: " : ""}${date} ${time}`);
    else {
      sink.line(`${labels ? "Date: " : ""}${date}`);
      sink.line(`${labels ? "Time: " : ""}${time}`);
    }
    metaPrinted = true;
  }
  for (const l of data.lines ?? []) {
    if (l.label === "Staff" && config.showStaffName === false) continue;
    if (l.label === "Payment" && data.paymentMethod) continue;
    const value = l.label === "Staff" ? staffDisplayName(l.value, config.staffNameFormat) : l.value;
    sink.line(`${l.label}: ${value}`);
    metaPrinted = true;
  }
  if (metaPrinted) sink.line();

  const items = data.items ?? [];
  if (items.length > 0) {
    const heading = items.some((i) => !i.style || i.style === "normal");
    if (heading) {
      sink.bold(true);
      for (const r of itemRows(W, "Qty", "Item", "Total")) sink.line(r);
      sink.bold(false);
      sink.line(rule);
    }
    for (const item of items) {
      if (item.style === "header") {
        sink.line();
        sink.align("center");
        sink.bold(true);
        sink.line(item.name);
        sink.bold(false);
        sink.align("left");
        sink.line(rule);
      } else if (item.style === "separator") {
        sink.line(rule);
      } else if (item.style === "subtotal") {
        sink.bold(true);
        sink.line(twoColumns(W, `${item.name}:`, money(cur, itemPrice(item))));
        sink.bold(false);
        sink.line();
      } else if (item.style === "repair_detail" || item.hide_price) {
        const amount = isNumber(item.display_amount) ? money(cur, item.display_amount) : "";
        for (const r of itemRows(W, qtyText(item), `  ${withNote(item.name, item.note)}`, amount)) sink.line(r);
      } else {
        const qty = isNumber(item.qty) ? item.qty : 1;
        const amount = money(cur, itemLineTotal(item, qty));
        for (const r of itemRows(W, qtyText(item), withNote(item.name, item.note), amount)) sink.line(r);
      }
    }
    if (heading) sink.line(rule);
    sink.line();
  }

  const totals = data.totals ?? [];
  if (totals.length > 0) {
    for (const t of totals) {
      const strong = /total/i.test(t.label);
      if (strong) sink.bold(true);
      sink.line(twoColumns(W, `${t.label}:`, t.value));
      if (strong) sink.bold(false);
    }
    sink.line();
  }

  let paymentPrinted = false;
  if (config.showPaymentMethod !== false && data.paymentMethod) {
    sink.line(rule);
    const m = data.paymentMethod.toLowerCase();
    if (sink.text) sink.line(`Payment: ${titleCase(data.paymentMethod)}`);
    else if (m === "mixed" || m === "split") {
      if (data.splitParts && data.splitParts.length > 0) {
        for (const p of data.splitParts) sink.line(`${p.label}: ${money(cur, p.amount)}`);
      } else {
        if (isNumber(data.mixedCash) && data.mixedCash > 0) sink.line(`Cash: ${money(cur, data.mixedCash)}`);
        if (isNumber(data.mixedCard) && data.mixedCard > 0) sink.line(`Card: ${money(cur, data.mixedCard)}`);
      }
    } else sink.line(`Paid: ${titleCase(data.paymentMethod)}`);
    paymentPrinted = true;
  }
  const showCash = config.showChangeDue !== false;
  if (showCash) {
    if (isNumber(data.cashReceived) && data.cashReceived > 0)
      sink.line(`Cash Received: ${money(cur, data.cashReceived)}`);
    if (isNumber(data.changeDue)) sink.line(`Change Due: ${money(cur, data.changeDue)}`);
  }
  const refund = isNumber(data.refundDue) && data.refundDue > 0 ? data.refundDue : 0;
  if (refund > 0) sink.line(`Paid to Customer: ${money(cur, refund)}`);
  if (
    paymentPrinted ||
    (showCash && (isNumber(data.cashReceived) || isNumber(data.changeDue) || refund > 0))
  ) {
    sink.line(rule);
    sink.line();
  }

  sink.align("center");
  const footer = config.showCustomFooter && config.customFooter ? config.customFooter : data.footer;
  if (footer) {
    for (const raw of footer.split("\n")) {
      if (sink.text) for (const l of wrapText(raw, W)) sink.line(l);
      else sink.line(raw);
    }
  }
  sink.line();

  if (data.qrUrl) {
    sink.align("center");
    for (const l of (data.qrMessage ?? "").split("\n").filter((l) => l !== "")) sink.line(l);
    if (bytes) bytes.qr(data.qrUrl, 6);
    else {
      sink.line("[Scan QR above]");
      sink.line(data.qrUrl);
    }
    sink.line();
  }
}

export function buildEscPosReceipt(data: ReceiptData, suppressCut = false): Uint8Array {
  const b = new EscPosBuilder().init().codePage(ESC_POS_CODE_PAGE);
  writeReceipt(data, new ByteSink(b), b);
  if (data.openCashDrawer === true) b.cashDrawer(0);
  b.cut(true, suppressCut);
  return b.encode();
}

export function buildReceiptTextLines(data: ReceiptData): string[] {
  const sink = new TextSink(columnsFor(data.width));
  writeReceipt(data, sink, null);
  sink.lines.push("", "");
  return sink.lines;
}
