// The note journal kept in a repair's issue and technician notes: one entry a
// line, each stamped "[dd/mm/yy HH:MM:SS] (Name) text". Older rows hold entries in
// other shapes; the reader accepts those too.
import { formatShortDateTime } from "../settings/formatting";
import { journalEntries } from "../shared/journalEntries";

// The stamp carries the second, so that entries made at two tills in one minute join in the order they
// were made; entries stamped to the minute before still read and sort as that minute's first second.
function stampLine(text: string, staffName: string, at: Date): string {
  return `[${formatShortDateTime(at)}:${String(at.getSeconds()).padStart(2, "0")}] (${staffName.trim() || "Staff"}) ${text}`;
}

/** Adds a stamped entry after the old text; an empty entry leaves the journal as it was. */
export function appendStampedNote(oldText: unknown, newText: string, staffName: string, at: Date = new Date()): string {
  const old = typeof oldText === "string" ? oldText.trim() : "";
  const entry = newText.trim();
  if (!entry) return old;
  const line = stampLine(entry, staffName, at);
  return old ? `${old}\n${line}` : line;
}

/** Stamps a text that is exactly one unstamped entry; any other text stays as it is. */
export function stampIfPlain(text: string, staffName: string, at: Date = new Date()): string {
  const entries = parseNoteEntries(text);
  if (entries.length !== 1 || entries[0].isTimestamped) return text;
  return stampLine(text.trim(), staffName, at);
}

export interface NoteEntry {
  /** As shown: dd/mm/yy HH:MM where the time could be read, else as written; "" when none. */
  time: string;
  author: string;
  text: string;
  isTimestamped: boolean;
}

const MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];

const NUMERIC_TIME = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4}),?\s+(\d{1,2}):(\d{2})(?::\d{2})?/;
const NAMED_TIME = /^(\d{1,2})\s+([A-Za-z]+)\s+(\d{4}),?\s+(\d{1,2}):(\d{2})(?::\d{2})?/;

const two = (n: number) => String(n).padStart(2, "0");

function shownTime(day: number, month: number, year: number, hour: number, minute: number): string {
  return `${two(day)}/${two(month)}/${two(year % 100)} ${two(hour)}:${two(minute)}`;
}

/** A time as written in an entry, shown in the journal's form where it can be read. */
function formatTime(raw: string): string {
  const t = raw.trim();
  const n = NUMERIC_TIME.exec(t);
  if (n) return shownTime(+n[1], +n[2], +n[3], +n[4], +n[5]);
  const m = NAMED_TIME.exec(t);
  if (m) {
    const month = MONTHS.indexOf(m[2].slice(0, 3).toLowerCase());
    if (month >= 0) return shownTime(+m[1], month + 1, +m[3], +m[4], +m[5]);
  }
  const parsed = new Date(t);
  if (/\d/.test(t) && !Number.isNaN(parsed.getTime())) {
    return shownTime(parsed.getDate(), parsed.getMonth() + 1, parsed.getFullYear(), parsed.getHours(), parsed.getMinutes());
  }
  return t;
}

/** An author leading the text: "(Name) text" or "Name: text" (a name of up to 41 characters). */
function splitAuthor(text: string): { author: string; text: string } {
  const round = /^\(([^)]*)\)\s*([\s\S]*)$/.exec(text);
  if (round) return { author: round[1].trim(), text: round[2].trim() };
  const colon = /^([^:\n]{1,41}):\s+([\s\S]*)$/.exec(text);
  if (colon && !/^\d/.test(colon[1])) return { author: colon[1].trim(), text: colon[2].trim() };
  return { author: "", text: text.trim() };
}

function lineEntry(line: string): NoteEntry {
  const t = line.trim();
  const time = NUMERIC_TIME.exec(t) ?? NAMED_TIME.exec(t);
  if (time) {
    const rest = t.slice(time[0].length).replace(/^\s*[-–—]?\s*/, "");
    return { time: formatTime(time[0]), ...splitAuthor(rest), isTimestamped: true };
  }
  return { time: "", ...splitAuthor(t), isTimestamped: false };
}

/** The journal's entries, oldest first. */
export function parseNoteEntries(text: unknown): NoteEntry[] {
  const blocks = journalEntries(text);
  const out: NoteEntry[] = [];
  for (const block of blocks) {
    const b = block.trim();
    const dashed = /^\[([^\]]*\d[^\]]*?)\s+[-–—]\s+([^\]]+)\]\s*([\s\S]*)$/.exec(b);
    if (dashed) {
      out.push({ time: formatTime(dashed[1]), author: dashed[2].trim(), text: dashed[3].trim(), isTimestamped: true });
      continue;
    }
    const bracketed = /^\[([^\]]*\d[^\]]*)\]\s*\(([^)]*)\)\s*([\s\S]*)$/.exec(b);
    if (bracketed) {
      out.push({ time: formatTime(bracketed[1]), author: bracketed[2].trim(), text: bracketed[3].trim(), isTimestamped: true });
      continue;
    }
    for (const line of b.split("\n")) if (line.trim() !== "") out.push(lineEntry(line));
  }
  return out;
}
