// A list file the user picked, read as text: in pieces, with progress, so that a large file keeps the
// page usable, and in the encoding it was saved in. A byte-order mark names UTF-8 or UTF-16; without
// one the file is UTF-8 when it reads as such, else Windows-1252 (what older spreadsheets save as
// "CSV"), and the caller is told which it was.
import { fail, ok, type Result } from "./result";

export type TextFileEncoding = "UTF-8" | "UTF-16" | "Windows-1252";

export interface TextFile {
  text: string;
  encoding: TextFileEncoding;
}

/** Larger files are refused before they are read: a list of this size is split into parts. */
const MAX_LIST_FILE_BYTES = 100 * 1024 * 1024;
const PIECE_BYTES = 1024 * 1024;

function encodingOf(head: Uint8Array): { label: string; name: TextFileEncoding } | null {
  if (head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf) return { label: "utf-8", name: "UTF-8" };
  if (head[0] === 0xff && head[1] === 0xfe) return { label: "utf-16le", name: "UTF-16" };
  if (head[0] === 0xfe && head[1] === 0xff) return { label: "utf-16be", name: "UTF-16" };
  return null;
}

async function decode(file: Blob, label: string, fatal: boolean, onProgress?: (read: number, total: number) => void): Promise<string> {
  const decoder = new TextDecoder(label, { fatal });
  const parts: string[] = [];
  for (let at = 0; at < file.size; at += PIECE_BYTES) {
    const bytes = new Uint8Array(await file.slice(at, at + PIECE_BYTES).arrayBuffer());
    parts.push(decoder.decode(bytes, { stream: true }));
    onProgress?.(Math.min(file.size, at + PIECE_BYTES), file.size);
  }
  parts.push(decoder.decode());
  return parts.join("");
}

/** A file's text and the encoding it was read in; a file too large, or not text, is refused with why. */
export async function readTextFile(
  file: Blob,
  options: { onProgress?: (read: number, total: number) => void; maxBytes?: number } = {},
): Promise<Result<TextFile>> {
  const most = options.maxBytes ?? MAX_LIST_FILE_BYTES;
  if (file.size > most)
    return fail(
      `This file is ${Math.ceil(file.size / 1024 / 1024)} MB: import lists of up to ${Math.floor(most / 1024 / 1024)} MB, splitting a larger one into parts.`,
    );
  let read: TextFile;
  try {
    const marked = encodingOf(new Uint8Array(await file.slice(0, 3).arrayBuffer()));
    if (marked) read = { text: await decode(file, marked.label, false, options.onProgress), encoding: marked.name };
    else {
      try {
        read = { text: await decode(file, "utf-8", true, options.onProgress), encoding: "UTF-8" };
      } catch (error) {
        if (!(error instanceof TypeError)) throw error;
        read = { text: await decode(file, "windows-1252", false, options.onProgress), encoding: "Windows-1252" };
      }
    }
  } catch (error) {
    return fail(`Could not read the file: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (read.text.includes("\u0000"))
    return fail("This file is not plain text (or is UTF-16 without its byte-order mark): save it as CSV UTF-8 and import again.");
  return ok(read);
}
