// The entries of a note journal (a repair's issue and technician notes), as written: a line that
// starts with "[" begins a new entry, and blank lines separate entries.

export function journalEntries(text: unknown): string[] {
  if (typeof text !== "string" || text.trim() === "") return [];
  const out: string[] = [];
  let current: string[] = [];
  const flush = () => {
    const block = current.join("\n").trim();
    if (block) out.push(block);
    current = [];
  };
  for (const line of text.split(/\r?\n/)) {
    if (line.trim() === "") flush();
    else {
      if (line.trimStart().startsWith("[")) flush();
      current.push(line);
    }
  }
  flush();
  return out;
}
