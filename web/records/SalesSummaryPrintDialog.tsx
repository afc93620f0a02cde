// The sales summary's print choice: the summary as the receipt printer prints it, on the receipt
// printer, as an A4 page, or saved as a PDF.
import { Dialog } from "../shared/Dialog";

export function SalesSummaryPrintDialog(props: {
  label: string;
  count: number;
  /** The summary's own HTML, built from escaped values by the receipt renderer. */
  receiptHtml: () => string;
  onClose: () => void;
  onThermal: () => void;
  onDocument: () => void;
  onPdf: () => void;
}) {
  return (
    <Dialog title="Print sales summary" onClose={props.onClose} testId="records-print">
      <p>
        {props.label} · {props.count} transaction(s)
      </p>
      <div
        className="records-preview"
        // The summary's own HTML, built from escaped values by the receipt renderer.
        dangerouslySetInnerHTML={{ __html: props.receiptHtml() }}
      />
      <button autoFocus onClick={props.onThermal}>
        Print on receipt printer
      </button>
      <button onClick={props.onDocument}>Print A4 page</button>
      <button onClick={props.onPdf}>Save PDF</button>
    </Dialog>
  );
}
