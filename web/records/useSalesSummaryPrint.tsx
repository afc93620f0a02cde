// Printing the period's summary from the sales records: the print choice in the shared preview, the
// receipt printer's summary, the A4 page and its PDF, and the hidden frame the browser prints from
// (which reprinted receipts use too).
import { useState } from "react";
import { ThermalPrintFrame } from "../print/ThermalPrintFrame";
import { buildReceiptHtml } from "../print/receiptHtml";
import type { ShopSettings } from "../settings/settingsKeys";
import { settingValue } from "../settings/settingsKeys";
import { said } from "../shared/result";
import type { StoredTransaction } from "../transactions/transactionLoading";
import {
  printedMessage,
  printSummaryReceipt,
  salesSummaryDocument,
  salesSummaryHtml,
  saveSalesSummaryPdf,
  shopDailySummary,
} from "./recordPrint";
import { SalesSummaryPrintDialog } from "./SalesSummaryPrintDialog";
import type { Message } from "./useTimedMessage";

export function useSalesSummaryPrint({
  settings,
  rows,
  label,
  money,
  showPage,
}: {
  settings: ShopSettings | null;
  rows: StoredTransaction[];
  label: string;
  money: (n: number) => string;
  showPage: (m: Message, ms?: number) => void;
}) {
  const [printChoice, setPrintChoice] = useState(false);
  const [frame, setFrame] = useState<{ html: string; layout: "thermal" | "document"; trigger: boolean }>({
    html: "",
    layout: "thermal",
    trigger: false,
  });
  const summary = () => shopDailySummary(settings, rows, label);
  const documentOf = () => salesSummaryDocument(String(settingValue(settings, "shop_name") || ""), label, rows, money);
  const printFrameCallback = (html: string) => setFrame({ html, layout: "thermal", trigger: true });
  const printThermal = async () => {
    const result = await printSummaryReceipt(summary(), printFrameCallback);
    const shown = printedMessage(result, "Print failed — check printer in Settings.");
    showPage(
      result.success ? { text: `Summary printed — ${rows.length} transaction(s)`, tone: "success" } : { text: said(shown), tone: "error" },
      4000,
    );
  };

  const element = (
    <>
      {printChoice && (
        <SalesSummaryPrintDialog
          label={label}
          count={rows.length}
          receiptHtml={() => buildReceiptHtml({ ...summary(), logoUrl: (settingValue(settings, "logo_url") as string) || undefined })}
          documentHtml={() => salesSummaryHtml(documentOf())}
          width={String(settingValue(settings, "thermal_printer_width") || "80mm")}
          onClose={() => setPrintChoice(false)}
          onThermal={printThermal}
          onDocument={() => {
            setFrame({ html: salesSummaryHtml(documentOf()), layout: "document", trigger: true });
          }}
          onPdf={() => saveSalesSummaryPdf(documentOf())}
        />
      )}
      <ThermalPrintFrame
        html={frame.html}
        trigger={frame.trigger}
        layout={frame.layout}
        width={String(settingValue(settings, "thermal_printer_width") || "80mm")}
        onAfterPrint={() => setFrame((f) => ({ ...f, trigger: false }))}
      />
    </>
  );
  return { ask: () => setPrintChoice(true), printFrame: printFrameCallback, element };
}
