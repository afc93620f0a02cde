// Which repair a sold line pays for. A line names its repair outright, or, for
// older service lines, through a deposit id or a "Repair:" line keyed by the
// repair's own id. Stock lines never belong to a repair unless they say so.

const UUID_TEXT = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
const UUID = new RegExp(`^${UUID_TEXT}$`, "i");
const DEPOSIT = new RegExp(`^deposit-(${UUID_TEXT})-`, "i");

export interface RepairLineFields {
  id?: string | null;
  name?: string | null;
  repair_id?: string | null;
  source?: string | null;
}

export function repairIdOfLine(line: RepairLineFields): string | null {
  if (typeof line.repair_id === "string" && line.repair_id !== "") return line.repair_id;
  if (line.source === "inventory") return null;
  const id = typeof line.id === "string" ? line.id : "";
  const deposit = DEPOSIT.exec(id);
  if (deposit) return deposit[1];
  if (typeof line.name === "string" && line.name.startsWith("Repair:") && UUID.test(id)) return id;
  return null;
}

/** The distinct repairs of the lines, in the order they first appear. */
export function repairIdsOfLines(lines: RepairLineFields[]): string[] {
  const out: string[] = [];
  for (const line of lines) {
    const id = repairIdOfLine(line);
    if (id && !out.includes(id)) out.push(id);
  }
  return out;
}
