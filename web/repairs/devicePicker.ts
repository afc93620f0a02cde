// What the intake's make, model and colour pickers offer: the shop's most used
// choices first, the rest in order, a filter that also reads aliases, and what
// Enter picks.
import { canonicalColour, canonicalMake, canonicalModel, COLOURS, DEVICE_MAKES, modelListOf, normalizeText } from "./deviceNames";
import type { Repair } from "./repairRecord";

const FREQUENT_COUNT = 5;

export interface PickerGroups {
  frequent: string[];
  rest: string[];
}

const byName = (a: string, b: string) => a.localeCompare(b, "en-GB", { sensitivity: "base" });

/** The options split into the up to five most used (by count, ties by name) and the rest alphabetically. */
export function groupOptions(options: readonly string[], usage: ReadonlyMap<string, number>): PickerGroups {
  const used = options
    .map((o) => ({ o, n: usage.get(normalizeText(o)) ?? 0 }))
    .filter((x) => x.n > 0)
    .sort((a, b) => b.n - a.n || byName(a.o, b.o))
    .slice(0, FREQUENT_COUNT)
    .map((x) => x.o);
  const frequent = new Set(used);
  return { frequent: used, rest: options.filter((o) => !frequent.has(o)).sort(byName) };
}

function countBy(values: readonly string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const v of values) {
    const key = normalizeText(v);
    if (key) counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

/** How often each make was booked in, by canonical make. */
export function makeUsage(repairs: readonly Repair[]): Map<string, number> {
  return countBy(repairs.map((r) => canonicalMake(r.device_make)));
}

/** How often each model of the make was booked in (of every make when none is chosen). */
export function modelUsage(repairs: readonly Repair[], make: string): Map<string, number> {
  const wanted = normalizeText(canonicalMake(make));
  return countBy(
    repairs
      .filter((r) => !wanted || normalizeText(canonicalMake(r.device_make)) === wanted)
      .map((r) => canonicalModel(r.device_make, r.device_model)),
  );
}

/** The built-in aliases of a make or of a model of the make. */
export function makeAliases(option: string): readonly string[] {
  const n = normalizeText(canonicalMake(option));
  return DEVICE_MAKES.find((m) => normalizeText(m.name) === n)?.aliases ?? [];
}

export function modelAliases(make: string, option: string): readonly string[] {
  const n = normalizeText(canonicalModel(make, option));
  return modelListOf(make).find((m) => normalizeText(m.name) === n)?.aliases ?? [];
}

const squeeze = (t: string) => t.replace(/ /g, "");

/** The options a typed filter keeps: its text, or its text without blanks, within the option or an alias. */
export function filterOptions(options: readonly string[], typed: string, aliasesOf: (o: string) => readonly string[]): string[] {
  const f = normalizeText(typed);
  if (!f) return [...options];
  const bare = squeeze(f);
  return options.filter((o) =>
    [o, ...aliasesOf(o)].some((t) => {
      const n = normalizeText(t);
      return n.includes(f) || squeeze(n).includes(bare);
    }),
  );
}

/**
 * What Enter picks: the option equal to the typed text (any case), else, where the picker may create,
 * the typed text itself, else the highlighted option; null for nothing.
 */
export function enterChoice(typed: string, shown: readonly string[], highlighted: string | null, create: boolean): string | null {
  const t = typed.trim();
  const exact = shown.find((o) => normalizeText(o) === normalizeText(t));
  if (exact) return exact;
  if (create && t) return t.replace(/\s+/g, " ");
  return highlighted;
}

/** The option a new full name equals (normalised), when it is already offered. */
export function existingOption(options: readonly string[], name: string): string | null {
  const n = normalizeText(name);
  return options.find((o) => normalizeText(o) === n) ?? null;
}

const colourNames = new Map(COLOURS.map((c) => [normalizeText(c.name), c]));

/**
 * The colours offered: the five the shop uses most (canonical; ties by name), then the other table
 * colours alphabetically, then the shop's own colours that are not in the table; each once, and no
 * pair ("Black/White") as one option.
 */
export function colourOptions(repairs: readonly Repair[]): PickerGroups {
  const used = countBy(
    repairs.flatMap((r) =>
      canonicalColour(r.colour ?? "")
        .split("/")
        .filter(Boolean),
    ),
  );
  const history = [...used.keys()].map((k) => colourNames.get(k)?.name ?? canonicalColour(k)).filter((c) => c && !c.includes("/"));
  const all = [...COLOURS.map((c) => c.name)];
  const custom = history.filter((c) => !colourNames.has(normalizeText(c)));
  const grouped = groupOptions([...all, ...custom], used);
  const frequent = new Set(grouped.frequent);
  const table = all.filter((c) => !frequent.has(c)).sort(byName);
  const own = custom.filter((c) => !frequent.has(c)).sort(byName);
  return { frequent: grouped.frequent, rest: [...table, ...own] };
}

/** The colours whose name, or one of whose aliases, contains the typed text (any case). */
export function filterColours(options: readonly string[], typed: string): string[] {
  const f = typed.trim().toLowerCase();
  if (!f) return [...options];
  return options.filter((c) => {
    if (c.toLowerCase().includes(f)) return true;
    return (colourNames.get(normalizeText(c))?.aliases ?? []).some((a) => a.toLowerCase().includes(f));
  });
}

/** What Enter picks in a colour picker: the exact name, else the highlighted colour, else the typed text made canonical. */
export function colourEnterChoice(typed: string, shown: readonly string[], highlighted: string | null): string {
  const t = typed.trim();
  const exact = shown.find((c) => c.toLowerCase() === t.toLowerCase());
  if (exact) return exact;
  if (highlighted) return highlighted;
  return canonicalColour(t);
}

/** The hint under a colour picker whose text matches no colour. */
export function noMatchHint(typed: string): string {
  return `No match. Press Enter to use “${typed.trim()}”.`;
}
