// Importing customers from a CSV or JSON file: the template to fill in, the
// file read in pieces and checked before anything is written, a preview of its
// first rows, and the import itself with its progress.
import { useState, type ChangeEvent } from "react";
import { downloadText } from "../shared/download";
import { readTextFile, type TextFileEncoding } from "../shared/textFile";
import { customerImportTemplate, importCustomers, validateCustomerImport, type ImportCheck } from "./customerData";

/** A long list of refusals shows its first ones: the file has to be mended anyway. */
const SHOWN_ERRORS = 50;

export function CustomerImportDialog({
  shopId,
  onClose,
  onMessage,
  onImporting,
  onImported,
}: {
  shopId: string;
  onClose: () => void;
  onMessage: (message: { text: string; tone: "ok" | "error" }) => void;
  /** Holds the list's own reloads while the import writes; it reads once after it. */
  onImporting?: (on: boolean) => void;
  onImported: () => Promise<void>;
}) {
  const [importCheck, setImportCheck] = useState<ImportCheck | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);
  const [readAs, setReadAs] = useState<TextFileEncoding | null>(null);
  const onImportFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    setImportCheck(null);
    setBusy(true);
    const read = await readTextFile(file, {
      onProgress: (done, total) => setProgress(`Reading the file: ${Math.floor((100 * done) / Math.max(1, total))} %…`),
    });
    setProgress(null);
    setBusy(false);
    setReadAs(read.ok ? read.value.encoding : null);
    setImportCheck(read.ok ? validateCustomerImport(file.name, read.value.text) : { records: [], errors: [read.error] });
  };
  const runImport = async () => {
    if (!importCheck || importCheck.errors.length) return;
    setBusy(true);
    onImporting?.(true);
    const result = await importCustomers(shopId, importCheck.records, (done, total) => setProgress(`Importing ${done} of ${total}…`));
    onImporting?.(false);
    setBusy(false);
    setProgress(null);
    if (!result.ok) {
      // Batches before a refusal are stored: the list shows them.
      onMessage({ text: result.error, tone: "error" });
      return onImported();
    }
    onClose();
    onMessage({
      text: `Imported ${result.value.count} customers${result.value.queued ? " on this device — they will sync when you are back online" : ""}.`,
      tone: "ok",
    });
    await onImported();
  };
  return (
    <div role="dialog" aria-label="Import Customers">
      <h2>Import Customers</h2>
      <button onClick={() => downloadText(customerImportTemplate(), "customer-import-template.csv", "text/csv;charset=utf-8")}>
        {" "}
        Download CSV Template
      </button>
      <p>Required: first_name, last_name. Optional: mobile, email, address, city, postcode.</p>
      <label>
        Upload CSV or JSON <input type="file" accept=".csv,.json" onChange={(e) => void onImportFile(e)} data-testid="customer-import" />
      </label>
      {importCheck && importCheck.errors.length > 0 && (
        <div>
          <h3>Validation Errors</h3>
          <ul>
            {importCheck.errors.slice(0, SHOWN_ERRORS).map((e) => (
              <li key={e}>{e}</li>
            ))}
          </ul>
          {importCheck.errors.length > SHOWN_ERRORS && <p>…and {importCheck.errors.length - SHOWN_ERRORS} more.</p>}
        </div>
      )}
      {readAs === "Windows-1252" && <p role="note">The file was read as Windows-1252 text: check the names in the preview.</p>}
      {progress && (
        <p role="status" aria-live="polite">
          {progress}
        </p>
      )}
      {importCheck && importCheck.records.length > 0 && (
        <table aria-label="Import preview">
          <caption>Preview (first {Math.min(5, importCheck.records.length)} rows)</caption>
          <thead>
            <tr>
              <th>First Name</th>
              <th>Last Name</th>
              <th>Mobile</th>
              <th>Email</th>
            </tr>
          </thead>
          <tbody>
            {importCheck.records.slice(0, 5).map((r, i) => (
              <tr key={i}>
                <td>{r.first_name}</td>
                <td>{r.last_name}</td>
                <td>{r.mobile}</td>
                <td>{r.email}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <button disabled={busy || !importCheck || importCheck.errors.length > 0} onClick={() => void runImport()}>
        {busy ? "Importing…" : "Import Customers"}
      </button>
      <button onClick={onClose}>Cancel</button>
    </div>
  );
}
