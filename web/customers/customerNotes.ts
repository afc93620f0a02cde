// A customer's notes as the page shows them: entry by entry where a line
// carries its time and author, plain lines otherwise. Two shapes are entries:
// "[dd/mm/yy HH:MM] (Author) text" on one line, and a line "[time — Author]"
// with the text on the line after it (what adding a note writes). A time in
// brackets without an author is plain text, as is every other line.

export type CustomerNoteLine = { kind: "entry"; time: string; author: string; text: string } | { kind: "plain"; text: string };

const ONE_LINE = /^\[(\d{2}\/\d{2}\/\d{2} \d{2}:\d{2})\] \(([^)]*)\) (.*)$/;
const HEADING = /^\[([^\]]+?) — ([^\]]+)\]$/;
/** A link to a stored e-mail, "[[mail:{id}|{label}]]": shown by its label. */
const MAIL_LINK = /\[\[mail:[^|\]]+\|([^\]]*)\]\]/g;

const shown = (text: string) => text.replace(MAIL_LINK, (_all, label: string) => label);

export function customerNoteLines(notes: unknown): CustomerNoteLine[] {
  if (typeof notes !== "string") return [];
  const lines = notes.split(/\r?\n/);
  const out: CustomerNoteLine[] = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].trim();
    if (!line) continue;
    const one = ONE_LINE.exec(line);
    if (one) {
      out.push({ kind: "entry", time: one[1], author: one[2].trim(), text: shown(one[3].trim()) });
      continue;
    }
    const heading = HEADING.exec(line);
    const next = lines[i + 1]?.trim();
    if (heading && next) {
      out.push({ kind: "entry", time: heading[1].trim(), author: heading[2].trim(), text: shown(next) });
      i++;
      continue;
    }
    out.push({ kind: "plain", text: shown(line) });
  }
  return out;
}
