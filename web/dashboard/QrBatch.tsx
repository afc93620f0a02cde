// Batch mode: one code per line of the text, printed together on paper or on the receipt printer.
import QRCode from "qrcode";
import { printOnReceiptPrinter, printWindow } from "./qrPrinting";
import { batchLines, batchPrintHtml } from "./qrRules";
import type { Look } from "./useQrPreview";

export type BatchCode = { text: string; dataUrl: string };

export function QrBatch({
  text,
  onText,
  codes,
  onCodes,
  look,
}: {
  text: string;
  onText: (text: string) => void;
  codes: BatchCode[];
  onCodes: (codes: BatchCode[]) => void;
  look: Look;
}) {
  const lines = batchLines(text);
  const generateBatch = async () => {
    const options = { width: 200, margin: 2, color: { dark: look.dark, light: look.light }, errorCorrectionLevel: look.level };
    const made: BatchCode[] = [];
    for (const line of lines) {
      try {
        made.push({ text: line, dataUrl: await QRCode.toDataURL(line, options) });
      } catch {
        // A line the code cannot hold (too long) is left out.
      }
    }
    onCodes(made);
  };
  return (
    <section className="qr-batch" aria-label="Batch">
      <textarea rows={8} placeholder="Enter one URL per line..." value={text} onChange={(e) => onText(e.target.value)} />
      <div className="qr-actions">
        <button disabled={lines.length === 0} onClick={() => void generateBatch()}>
          Generate {lines.length} QR Codes
        </button>
        <button disabled={codes.length === 0} onClick={() => printWindow(batchPrintHtml(codes), 800, 500)}>
          Print All
        </button>
        <button disabled={codes.length === 0} onClick={() => void printOnReceiptPrinter(codes)}>
          Print All to Thermal Printer
        </button>
      </div>
      <div className="qr-batch-grid" data-testid="qr-batch-codes">
        {codes.map((c, i) => (
          <figure key={`${i}:${c.text}`}>
            <img src={c.dataUrl} alt={`QR code for ${c.text}`} />
            <figcaption>{c.text}</figcaption>
          </figure>
        ))}
      </div>
    </section>
  );
}
