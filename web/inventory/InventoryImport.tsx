// Importing stock from a CSV file on the stock page: the progress with its
// cancel button, and what the file's refused or queued rows were. The list
// holds its own reloads meanwhile and reads the written rows once at the end.
import { useState, type ChangeEvent } from "react";
import { readTextFile } from "../shared/textFile";
import { importInventoryCsv, type ImportOutcome } from "./inventoryCsv";
import type { useInventoryList } from "./useInventoryList";

/** Reading counts the file's bytes, importing its rows. */
type Importing = { reading: boolean; done: number; total: number; controller: AbortController } | null;

export function useInventoryImport(
  shopId: string | null,
  categories: string[],
  list: ReturnType<typeof useInventoryList>,
  show: (text: string, tone?: "ok" | "error", ms?: number) => void,
) {
  const [importing, setImporting] = useState<Importing>(null);
  const [importResult, setImportResult] = useState<ImportOutcome | null>(null);
  const onImportFile = async (e: ChangeEvent<HTMLInputElement>) => {
    if (!shopId) return;
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    const controller = new AbortController();
    setImporting({ reading: true, done: 0, total: file.size, controller });
    setImportResult(null);
    list.holdReloads(true);
    // The rows the import wrote are read again (also when it stopped half way); an exception reads the whole list.
    let changed: string[] | null = null;
    try {
      const read = await readTextFile(file, { onProgress: (done, total) => setImporting({ reading: true, done, total, controller }) });
      const result = read.ok
        ? await importInventoryCsv(shopId, read.value.text, {
            categories,
            signal: controller.signal,
            encoding: read.value.encoding,
            onProgress: (done, total) => setImporting({ reading: false, done, total, controller }),
          })
        : read;
      if (!result.ok) {
        show(result.error, "error", 6000);
        changed = [];
      } else {
        setImportResult(result.value);
        show(result.value.message, result.value.errors ? "error" : "ok", 6000);
        changed = result.value.changedIds;
      }
    } catch (error) {
      show(`Import failed: ${error instanceof Error ? error.message : String(error)}`, "error");
    } finally {
      setImporting(null);
      list.holdReloads(false);
      await (changed ? list.refreshRows(changed) : list.reload());
    }
  };
  return { importing, importResult, onImportFile };
}

export function ImportProgress({ importing, importResult }: { importing: Importing; importResult: ImportOutcome | null }) {
  return (
    <>
      {importing && (
        <div className="inventory-progress" role="progressbar" aria-valuenow={importing.done} aria-valuemax={importing.total}>
          {importing.reading
            ? `Reading the file: ${importing.total ? Math.floor((100 * importing.done) / importing.total) : 0} %…`
            : `Importing ${importing.done} of ${importing.total}…`}{" "}
          <button onClick={() => importing.controller.abort()}>Cancel import</button>
        </div>
      )}
      {importResult && importResult.report.some((r) => r.status === "refused" || r.status === "queued") && (
        <details className="inventory-import-report" open>
          <summary>{importResult.message}</summary>
          <ul>
            {importResult.report
              .filter((r) => r.status !== "created" && r.status !== "updated")
              .map((r) => (
                <li key={r.row}>{r.message}</li>
              ))}
          </ul>
        </details>
      )}
    </>
  );
}
