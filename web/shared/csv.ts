// CSV files in and out (RFC 4180: commas, double-quoted fields that may hold
// commas, quotes and line breaks, doubled quotes inside). One reader and one
// writer serve every page that imports or exports a list.
//
// A cell a spreadsheet would take for a formula (it begins with =, +, -, @, a
// tab or a carriage return) is written with a leading apostrophe so that
// opening the export never runs it. The reader takes that apostrophe off
// again, so our own export re-imports to the same values; a value that itself
// begins with apostrophes before such a character gets one more on the way
// out, which keeps the two directions exact inverses.
import Papa from "papaparse";

/** Apostrophes, then a character a spreadsheet reads as the start of a formula. */
const FORMULA_LIKE = /^'*[=+\-@\t\r]/;

export type CsvCell = string | number | boolean | null | undefined;

/** The file text for a header and rows; every row ends with a line feed. */
export function writeCsv(header: readonly string[], rows: readonly (readonly CsvCell[])[]): string {
  const text = Papa.unparse(
    { fields: [...header], data: rows.map((r) => r.map((c) => (c === null || c === undefined ? "" : c))) },
    { newline: "\n", escapeFormulae: FORMULA_LIKE, quotes: false },
  );
  return `${text}\n`;
}

/** A cell as it was before the writer neutralised it. */
function restoreCell(cell: string): string {
  return cell.startsWith("'") && FORMULA_LIKE.test(cell) ? cell.slice(1) : cell;
}

/** The records of a CSV text, each a list of cells; blank lines are skipped. */
export function readCsvRecords(text: string): string[][] {
  const source = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const parsed = Papa.parse<string[]>(source, { header: false, skipEmptyLines: true, delimiter: "," });
  return parsed.data.map((record) => record.map(restoreCell));
}

export interface CsvTable {
  /** Column names as written, trimmed and in lower case. */
  header: string[];
  /** One object per record, keyed by the header's names; missing cells are empty. */
  rows: Record<string, string>[];
}

/** A CSV text with a header line; null when there is not at least a header and one record. */
export function readCsvTable(text: string): CsvTable | null {
  const records = readCsvRecords(text);
  if (records.length < 2) return null;
  const header = records[0].map((h) => h.trim().toLowerCase());
  const rows = records.slice(1).map((record) => Object.fromEntries(header.map((name, i) => [name, record[i] ?? ""])));
  return { header, rows };
}
