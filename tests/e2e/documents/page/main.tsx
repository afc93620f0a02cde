// Test page: the two template editors of Settings → Documents over a settings form held in memory.
// window.__form() reads the form; window.__setField(key, value) edits it as the page would.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { ReceiptTemplateEditor, TicketTemplateEditor } from "../../../../web/settings/page/TemplateEditors";
import type { SettingsFormState } from "../../../../web/settings/page/useSettingsForm";
import { LabelLayouts } from "../../../../web/settings/page/LabelLayouts";
import { ReceiptPrintPreview } from "../../../../web/print/ReceiptPrintPreview";
import { htmlToPdfBase64 } from "../../../../web/print/htmlPdf";
import { BarcodeLabelDialog } from "../../../../web/inventory/BarcodeLabelDialog";

declare global {
  interface Window {
    __form: () => Record<string, unknown>;
    __setField: (key: string, value: unknown) => void;
    __openPreview: (html: string | null) => void;
    __pdf: (html: string) => Promise<string>;
    __openLabels: () => void;
  }
}

const initial: Record<string, unknown> = {
  shop_name: "Corner Fix Repairs",
  shop_address: "1 High Street, Leeds",
  currency_code: "GBP",
  thermal_printer_width: "80mm",
  repair_preview_layout: "thermal",
  repair_document_paper_size: "A4",
};

function Harness() {
  const [form, setForm] = useState<Record<string, unknown>>(initial);
  const [preview, setPreview] = useState<string | null>(null);
  const [layout, setLayout] = useState<"thermal" | "document">("thermal");
  const [labels, setLabels] = useState(false);
  window.__openLabels = () => setLabels(true);
  window.__openPreview = setPreview;
  window.__pdf = (html) => htmlToPdfBase64(html, "A4");
  const setField = (key: string, value: unknown) => setForm((f) => ({ ...f, [key]: value }));
  window.__form = () => form;
  window.__setField = setField;
  const state = {
    form,
    setField,
    saving: false,
    save: async () => {},
  } as unknown as SettingsFormState;
  return (
    <>
      <ReceiptTemplateEditor state={state} />
      <TicketTemplateEditor state={state} />
      <LabelLayouts shopId="shop-documents-test" shopName="Corner Fix Repairs" />
      {labels && (
        <BarcodeLabelDialog
          item={{ id: "3f2a9c1e-5b6d-4000-8000-000000000000", item_name: "iPhone 14 Screen", barcode: "", retail_price: 89.99 }}
          shopId="shop-documents-test"
          money={(n) => `£${n.toFixed(2)}`}
          onClose={() => setLabels(false)}
        />
      )}
      {preview !== null && (
        <ReceiptPrintPreview
          thermalHtml={preview}
          documentHtml={preview}
          layout={layout}
          onLayoutChange={setLayout}
          onClose={() => setPreview(null)}
        />
      )}
    </>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);
const ready = () => (document.querySelector("details") ? (document.title = "ready") : setTimeout(ready, 20));
ready();
