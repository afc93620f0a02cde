// How a till tile looks: colour swatches, the defaults for folders and item
// tiles, the placeholder icons, colour entry and the recent-colours list.
import type { Tile } from "./catalogue";

export interface Swatch {
  key: string;
  label: string;
  hex: string;
}

export const TILE_SWATCHES: readonly Swatch[] = [
  { key: "blue", label: "Blue", hex: "#3b82f6" },
  { key: "emerald", label: "Green", hex: "#10b981" },
  { key: "amber", label: "Amber", hex: "#f59e0b" },
  { key: "red", label: "Red", hex: "#ef4444" },
  { key: "purple", label: "Purple", hex: "#a855f7" },
  { key: "pink", label: "Pink", hex: "#ec4899" },
  { key: "cyan", label: "Cyan", hex: "#06b6d4" },
  { key: "orange", label: "Orange", hex: "#f97316" },
  { key: "slate", label: "Slate", hex: "#64748b" },
  { key: "zinc", label: "Grey", hex: "#71717a" },
];

const FOLDER_DEFAULT_COLOR = "#3b82f6";
const ITEM_DEFAULT_COLOR = "#64748b";
const CARD_ALPHA = "22";
const PLACEHOLDER_ALPHA = "33";

export const TILE_ICONS = [
  "tag",
  "folder",
  "smartphone",
  "tablet",
  "laptop",
  "watch",
  "headphones",
  "cable",
  "battery-charging",
  "wrench",
  "shield",
  "package",
  "gift",
  "star",
  "heart",
  "zap",
  "camera",
  "speaker",
  "sim-card",
  "usb",
  "circle-dollar-sign",
  "shopping-bag",
  "layers",
  "box",
  "monitor",
  "tv",
  "gamepad",
  "keyboard",
  "mouse",
  "hard-drive",
  "router",
  "wifi",
  "bluetooth",
  "printer",
  "scan",
  "qr-code",
  "credit-card",
  "banknote",
  "receipt",
  "percent",
  "sparkles",
  "gem",
  "crown",
  "trophy",
  "phone",
  "mail",
  "map-pin",
  "truck",
  "store",
  "building",
  "hammer",
  "scissors",
  "paintbrush",
  "palette",
  "glasses",
  "music",
  "mic",
  "radio",
  "cloud",
  "sun",
  "moon",
  "leaf",
  "flame",
  "droplets",
  "car",
  "bike",
  "baby",
  "paw-print",
  "book",
  "graduation",
  "briefcase",
  "clock",
  "calendar",
  "bell",
  "lock",
  "key",
  "plug",
  "battery",
  "memory-stick",
  "disc",
] as const;
export type TileIconName = (typeof TILE_ICONS)[number];

export function isTileIcon(name: unknown): name is TileIconName {
  return typeof name === "string" && (TILE_ICONS as readonly string[]).includes(name);
}

/** "#abc", "abc", "#AABBCC" → "#aabbcc"; anything else → null. */
export function normalizeHexColor(text: string | null | undefined): string | null {
  const t = String(text ?? "")
    .trim()
    .replace(/^#/, "")
    .toLowerCase();
  if (/^[0-9a-f]{6}$/.test(t)) return `#${t}`;
  if (/^[0-9a-f]{3}$/.test(t)) return `#${t[0]}${t[0]}${t[1]}${t[1]}${t[2]}${t[2]}`;
  return null;
}

/** Hue 0–359, saturation and lightness 0–100 → "#rrggbb". */
export function hslToHex(h: number, s: number, l: number): string {
  const hue = ((Math.round(h) % 360) + 360) % 360;
  const sat = Math.min(100, Math.max(0, s)) / 100;
  const light = Math.min(100, Math.max(0, l)) / 100;
  const a = sat * Math.min(light, 1 - light);
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    const v = light - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(v * 255)
      .toString(16)
      .padStart(2, "0");
  };
  return `#${channel(0)}${channel(8)}${channel(4)}`;
}

/** "#rrggbb" → hue 0–359, saturation and lightness 0–100 (rounded). */
export function hexToHsl(hex: string): { h: number; s: number; l: number } | null {
  const n = normalizeHexColor(hex);
  if (!n) return null;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(n.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  let h = 0;
  let s = 0;
  if (d > 0) {
    s = d / (1 - Math.abs(2 * l - 1));
    if (max === r) h = 60 * (((g - b) / d) % 6);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  return { h: Math.round((h + 360) % 360) % 360, s: Math.round(s * 100), l: Math.round(l * 100) };
}

export interface TileTheme {
  border: string;
  icon: string;
  /** Card background, or null for the plain card. */
  background: string | null;
  /** Background of the image placeholder, or null. */
  placeholder: string | null;
}

type ThemedTile = Pick<Tile, "type" | "tile_border_color" | "tile_bg_color" | "tile_icon_color">;

export function tileTheme(tile: ThemedTile): TileTheme {
  const border = normalizeHexColor(tile.tile_border_color);
  const bg = normalizeHexColor(tile.tile_bg_color);
  const icon = normalizeHexColor(tile.tile_icon_color);
  const fallback = tile.type === "folder" ? FOLDER_DEFAULT_COLOR : ITEM_DEFAULT_COLOR;
  if (tile.type === "folder" && !border && !bg && !icon) {
    return {
      border: FOLDER_DEFAULT_COLOR,
      icon: FOLDER_DEFAULT_COLOR,
      background: FOLDER_DEFAULT_COLOR + CARD_ALPHA,
      placeholder: FOLDER_DEFAULT_COLOR + PLACEHOLDER_ALPHA,
    };
  }
  return {
    border: border ?? fallback,
    icon: icon ?? fallback,
    background: bg ? bg + CARD_ALPHA : null,
    placeholder: bg ? bg + PLACEHOLDER_ALPHA : null,
  };
}

/** The picture a tile shows: none when an icon is set, else its own image, else its stock item's. */
export function tileImage(tile: Pick<Tile, "tile_icon" | "image_url">, linkedItemImage?: string | null): string | null {
  if (tile.tile_icon) return null;
  return tile.image_url || linkedItemImage || null;
}

const RECENT_COLORS_KEY = "pos_tile_recent_colors_v1";
const RECENT_LIMIT = 5;

export function readRecentColors(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_COLORS_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed
      .map((c) => normalizeHexColor(String(c)))
      .filter((c): c is string => !!c)
      .slice(0, RECENT_LIMIT);
  } catch {
    return [];
  }
}

/** Puts a colour first in the recent list (newest first, at most five, no repeats). */
export function rememberRecentColor(hex: string): string[] {
  const n = normalizeHexColor(hex);
  const list = readRecentColors();
  if (!n) return list;
  const next = [n, ...list.filter((c) => c !== n)].slice(0, RECENT_LIMIT);
  try {
    localStorage.setItem(RECENT_COLORS_KEY, JSON.stringify(next));
  } catch {
    // storage may be unavailable; the list is a convenience
  }
  return next;
}
