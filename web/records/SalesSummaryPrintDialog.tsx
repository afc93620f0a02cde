// The sales summary's print choice in the shared print preview: the summary as the receipt printer
// prints it or as an A4 page (the receipt first), printed there, or saved as a PDF.
import { useState } from "react";
import { ReceiptPrintPreview, type PreviewLayout } from "../print/ReceiptPrintPreview";

export function SalesSummaryPrintDialog(props: {
  label: string;
  count: number;
  /** The summary's own HTML, built from escaped values by the receipt renderer. */
  receiptHtml: () => string;
  /** The A4 page, built from escaped values. */
  documentHtml: () => string;
  width: string;
  onClose: () => void;
  onThermal: () => Promise<void>;
  onDocument: () => void;
  onPdf: () => void;
}) {
  const [layout, setLayout] = useState<PreviewLayout>("thermal");
  return (
    <ReceiptPrintPreview
      testId="records-print"
      title="Print sales summary"
      subtitle={`${props.label} · ${props.count} transaction(s)`}
      labels={{ thermal: "Print on receipt printer", document: "Print A4 page", share: "Save PDF" }}
      thermalHtml={props.receiptHtml()}
      documentHtml={props.documentHtml()}
      width={props.width}
      layout={layout}
      onLayoutChange={setLayout}
      onClose={props.onClose}
      onPrint={async (chosen) => (chosen === "document" ? props.onDocument() : props.onThermal())}
      onShare={props.onPdf}
    />
  );
}
