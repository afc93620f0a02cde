/** The plain text language of the column layout: previews and the last-resort receipt image. */
import { columnsFor, layoutColumnReceipt, wrapText } from "./receiptLayout";
import type { ReceiptData } from "./receiptTypes";

/**
 * The receipt as text lines of the paper's column width: centring by leading spaces, the shop
 * name in capitals, the barcode and QR code named in brackets.
 */
export function buildReceiptTextLines(data: ReceiptData): string[] {
  const width = columnsFor(data.width);
  const lines: string[] = [];
  let centred = false;
  const put = (s: string) => {
    if (!centred) {
      lines.push(s);
      return;
    }
    const cut = s.slice(0, width);
    lines.push(" ".repeat(Math.floor((width - cut.length) / 2)) + cut);
  };
  for (const op of layoutColumnReceipt(data)) {
    switch (op.op) {
      case "align":
        centred = op.align === "center";
        break;
      case "bold":
        break;
      case "line":
        if (op.only === "printer") break;
        if (op.wrap) wrapText(op.text, width).forEach(put);
        else put(op.text);
        break;
      case "shopName":
        put(op.text.toUpperCase());
        break;
      case "barcode":
        put(`[BARCODE: ${op.value}]`);
        break;
      case "qr":
        put("[Scan QR above]");
        put(op.url);
        break;
    }
  }
  lines.push("", "");
  return lines;
}
