// One spelling for every device make, model and colour typed at the counter:
// built-in lists with aliases, the canonical form of typed text, colour
// swatches, and the capitalisation of customer names.

/** Trimmed, lower case, runs of white space reduced to one blank. */
export function normalizeText(text: unknown): string {
  return typeof text === "string" ? text.trim().toLowerCase().replace(/\s+/g, " ") : "";
}

export interface NamedEntry {
  name: string;
  aliases: readonly string[];
}

const entry = (name: string, ...aliases: string[]): NamedEntry => ({ name, aliases });

export const DEVICE_MAKES: readonly NamedEntry[] = [
  entry("Apple", "appl", "aapl", "iphone", "ipad", "ipod"),
  entry("Samsung", "sam", "samsng", "galaxy"),
  entry("Google", "pixel", "gogle"),
  entry("Huawei", "huwei"),
  entry("Honor"),
  entry("Xiaomi", "redmi", "poco"),
  entry("OnePlus", "1+", "one plus", "oneplus"),
  entry("Motorola", "moto", "motor"),
  entry("Nokia"),
  entry("Sony", "xperia"),
  entry("OPPO", "oppo"),
  entry("Vivo"),
  entry("Nothing"),
  entry("Fairphone"),
  entry("CAT", "caterpillar"),
  entry("Doro"),
];

const LATER_IPHONES = [
  "X",
  "XR",
  "XS",
  "XS Max",
  "11",
  "11 Pro",
  "11 Pro Max",
  "12",
  "12 mini",
  "12 Pro",
  "12 Pro Max",
  "13",
  "13 mini",
  "13 Pro",
  "13 Pro Max",
  "14",
  "14 Plus",
  "14 Pro",
  "14 Pro Max",
  "15",
  "15 Plus",
  "15 Pro",
  "15 Pro Max",
  "16",
  "16 Plus",
  "16 Pro",
  "16 Pro Max",
  "16e",
];

export const APPLE_MODELS: readonly NamedEntry[] = [
  entry("iPhone SE", "se", "iphone se"),
  entry("iPhone SE (2020)", "se 2020", "se2"),
  entry("iPhone SE (2022)", "se 2022", "se3"),
  ...LATER_IPHONES.map((m) => entry(`iPhone ${m}`, m.toLowerCase(), `iphone ${m}`.toLowerCase())),
  ...["iPad", "iPad Air", "iPad Pro", "iPad mini"].map((m) => entry(m, m.toLowerCase())),
  entry("Apple Watch", "watch", "apple watch"),
];

const SAMSUNG_MODELS: readonly NamedEntry[] = [
  entry("Galaxy S21", "s21", "galaxy s21"),
  ...["S21 Ultra", "S22", "S22 Ultra", "S23", "S23 Ultra", "S24", "S24 Ultra", "S25", "S25 Ultra", "A14", "A15", "A54", "A55"].map((m) =>
    entry(`Galaxy ${m}`, m.toLowerCase()),
  ),
  ...["Flip 5", "Flip 6", "Fold 5", "Fold 6"].map((m) => entry(`Galaxy Z ${m}`, `z ${m}`.toLowerCase(), m.toLowerCase())),
];

export interface Colour extends NamedEntry {
  swatch: string;
}

const colour = (name: string, swatch: string, ...aliases: string[]): Colour => ({ name, swatch, aliases });

export const COLOURS: readonly Colour[] = [
  colour("Black", "#1a1a1a", "blk", "bk", "noir", "jet black", "midnight black"),
  colour("White", "#f5f5f5", "wht", "blanc"),
  colour("Silver", "#c0c0c0", "sil", "シルバー"),
  colour("Space Grey", "#5e5e5e", "space gray", "spacegrey", "spacegray"),
  colour("Graphite", "#3c3c3c", "graph"),
  colour("Midnight", "#191970"),
  colour("Starlight", "#f0e6d2"),
  colour("Gold", "#d4af37", "gld"),
  colour("Rose Gold", "#b76e79", "rosegold", "pink gold"),
  colour("Blue", "#2563eb", "blu", "navy", "pacific blue", "sierra blue", "blue titanium"),
  colour("Green", "#16a34a", "grn", "alpine green"),
  colour("Purple", "#7c3aed", "purp", "deep purple"),
  colour("Red", "#dc2626", "(product)red", "product red", "red"),
  colour("Pink", "#ec4899"),
  colour("Yellow", "#eab308", "ylw"),
  colour("Orange", "#ea580c", "org"),
  colour("Coral", "#ff7f50"),
  colour("Teal", "#0d9488"),
  colour("Natural Titanium", "#a8a29e", "natural", "nat titanium"),
  colour("Desert Titanium", "#c4a574", "desert"),
  colour("Clear", "#e2e8f0", "transparent"),
  colour("Dark Blue", "#1e3a8a", "dk blue", "darkblue", "navy blue"),
  colour("Light Blue", "#7dd3fc", "lt blue", "lightblue", "sky blue", "sky"),
  colour("Navy", "#1e3a5f", "navy blue"),
  colour("Brown", "#7c4a2d", "brn", "chocolate"),
  colour("Burgundy", "#7f1d1d", "wine", "maroon"),
  colour("Beige", "#e7d7c1", "biege"),
  colour("Cream", "#f5f0e1"),
  colour("Champagne", "#f7e7ce"),
  colour("Lavender", "#c4b5fd"),
  colour("Mint", "#6ee7b7", "mint green"),
  colour("Grey", "#6b7280", "gray", "gry"),
  colour("Light Grey", "#d1d5db", "light gray", "silver grey"),
  colour("Dark Grey", "#374151", "dark gray", "charcoal"),
  colour("Bronze", "#b08d57"),
  colour("Copper", "#b87333"),
  colour("Titanium", "#8d8d8d"),
  colour("Phantom Black", "#0f0f0f"),
  colour("Cosmic Grey", "#4b5563", "cosmic gray"),
  colour("Aura Glow", "#d4b5e8"),
  colour("Product Red", "#e11d2e", "product red"),
];

/** Base colours for the swatch of a colour the table does not list, in the order they are tried. */
const BASE_COLOURS: readonly [string, string][] = [
  ["black", "#1a1a1a"],
  ["white", "#f5f5f5"],
  ["silver", "#c0c0c0"],
  ["grey", "#6b7280"],
  ["gray", "#6b7280"],
  ["blue", "#2563eb"],
  ["navy", "#1e3a5f"],
  ["green", "#16a34a"],
  ["red", "#dc2626"],
  ["pink", "#ec4899"],
  ["purple", "#7c3aed"],
  ["yellow", "#eab308"],
  ["orange", "#ea580c"],
  ["gold", "#d4af37"],
  ["brown", "#7c4a2d"],
  ["beige", "#e7d7c1"],
  ["cream", "#f5f0e1"],
  ["teal", "#0d9488"],
  ["cyan", "#06b6d4"],
  ["mint", "#6ee7b7"],
  ["lavender", "#c4b5fd"],
  ["burgundy", "#7f1d1d"],
  ["maroon", "#7f1d1d"],
  ["bronze", "#b08d57"],
  ["copper", "#b87333"],
  ["coral", "#ff7f50"],
  ["titanium", "#8d8d8d"],
];

const NO_SWATCH = "#94a3b8";

/** The entry whose name equals the text, else the first whose alias does. Names win over aliases. */
function lookUp<T extends NamedEntry>(list: readonly T[], text: string): T | undefined {
  const n = normalizeText(text);
  if (!n) return undefined;
  return list.find((e) => normalizeText(e.name) === n) ?? list.find((e) => e.aliases.some((a) => normalizeText(a) === n));
}

export function canonicalMake(text: unknown): string {
  const t = typeof text === "string" ? text.trim() : "";
  if (!t) return "";
  return lookUp(DEVICE_MAKES, t)?.name ?? t;
}

/** The built-in model list of a make (Apple and Samsung have one). */
export function modelListOf(make: unknown): readonly NamedEntry[] {
  const m = canonicalMake(make);
  if (m === "Apple") return APPLE_MODELS;
  if (m === "Samsung") return SAMSUNG_MODELS;
  return [];
}

export function canonicalModel(make: unknown, text: unknown): string {
  const t = typeof text === "string" ? text.trim() : "";
  if (!t) return "";
  const listed = lookUp(modelListOf(make), t);
  if (listed) return listed.name;
  if (/^(iphone|ipad)/i.test(t)) return t.replace(/iphone/gi, "iPhone").replace(/ipad/gi, "iPad");
  return t;
}

function titleCase(text: string): string {
  return text
    .trim()
    .split(/\s+/)
    .filter((w) => w !== "")
    .map((w) => w[0].toUpperCase() + w.slice(1).toLowerCase())
    .join(" ");
}

function canonicalSingleColour(text: string): string {
  const t = text.trim();
  if (!t) return "";
  return lookUp(COLOURS, t)?.name ?? titleCase(t);
}

function colourParts(value: string): string[] {
  const out: string[] = [];
  for (const part of value.split("/")) {
    if (out.length === 2) break;
    const c = canonicalSingleColour(part);
    if (c && !out.some((o) => normalizeText(o) === normalizeText(c))) out.push(c);
  }
  return out;
}

/** One canonical colour, or two joined by "/". */
export function canonicalColour(text: unknown): string {
  if (typeof text !== "string") return "";
  if (text.includes("/")) {
    const firstTwo = text
      .split("/")
      .filter((p) => p.trim() !== "")
      .slice(0, 2);
    return colourParts(firstTwo.join("/")).join("/");
  }
  return canonicalSingleColour(text);
}

/** The colour as the list sorts and filters it: its canonical parts in alphabetical order. */
export function colourSortKey(value: unknown): string {
  const canonical = canonicalColour(value);
  if (!canonical) return "";
  return canonical
    .split("/")
    .sort((a, b) => a.localeCompare(b))
    .join("/");
}

function hexChannels(hex: string): number[] {
  let h = hex.replace("#", "");
  if (h.length === 3) h = [...h].map((c) => c + c).join("");
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
}

function toHex(channels: number[]): string {
  return `#${channels.map((c) => Math.round(c).toString(16).padStart(2, "0")).join("")}`;
}

export function colourSwatch(name: unknown): string {
  const n = normalizeText(name);
  const listed = COLOURS.find((c) => normalizeText(c.name) === n);
  if (listed) return listed.swatch;
  let shade: "dark" | "light" | "normal" = "normal";
  let rest = n;
  const shaded = /^(dark|deep|light|pale) (.*)$/.exec(n);
  if (shaded) {
    shade = shaded[1] === "dark" || shaded[1] === "deep" ? "dark" : "light";
    rest = shaded[2];
  }
  if (!rest) return NO_SWATCH;
  const base = BASE_COLOURS.find(([b]) => b === rest) ?? BASE_COLOURS.find(([b]) => rest.endsWith(b) || rest.includes(b));
  if (!base) return NO_SWATCH;
  const channels = hexChannels(base[1]);
  if (shade === "dark") return toHex(channels.map((c) => c * 0.45));
  if (shade === "light") return toHex(channels.map((c) => c + (255 - c) * 0.45));
  return toHex(channels);
}

export function colourValueSwatch(value: unknown): string {
  const canonical = canonicalColour(value);
  return canonical ? colourSwatch(canonical) : NO_SWATCH;
}

function capitalPart(part: string, afterApostrophe: boolean): string {
  const letters = part.replace(/[^a-zA-Z]/g, "");
  if (!letters) return part;
  const oneCase = letters === letters.toUpperCase() || letters === letters.toLowerCase();
  if (oneCase || afterApostrophe) return part[0].toUpperCase() + part.slice(1).toLowerCase();
  return part[0].toUpperCase() + part.slice(1);
}

/** JOHN o'neil-SMITH → John O'Neil-Smith; McDonald stays as typed. */
export function capitalizePersonName(text: unknown): string {
  if (typeof text !== "string") return "";
  return text
    .trim()
    .split(/\s+/)
    .filter((w) => w !== "")
    .map((word) =>
      word
        .split("-")
        .map((piece) =>
          piece
            .split("'")
            .map((part, i) => capitalPart(part, i > 0))
            .join("'"),
        )
        .join("-"),
    )
    .join(" ");
}
