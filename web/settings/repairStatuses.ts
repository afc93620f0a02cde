// Repair statuses: the default list, a shop's own list and their labels and colours.
import type { ShopSettings } from "./settingsKeys";

export interface RepairStatus {
  key: string;
  label: string;
  color: string;
}

export const DEFAULT_REPAIR_STATUSES: RepairStatus[] = [
  { key: "intake", label: "Intake", color: "blue" },
  { key: "diagnosing", label: "Diagnosing", color: "yellow" },
  { key: "parts_to_order", label: "Parts to order", color: "orange" },
  { key: "awaiting_parts", label: "Awaiting parts", color: "amber" },
  { key: "in_repair", label: "In Repair", color: "indigo" },
  { key: "ready", label: "Ready", color: "emerald" },
  { key: "called", label: "Called", color: "cyan" },
  { key: "collected", label: "Collected", color: "teal" },
  { key: "unrepairable", label: "Unrepairable", color: "slate" },
  { key: "warranty_return", label: "Warranty Return", color: "red" },
];

export const DEVICE_CHECKLIST_ITEMS = [
  { key: "screen", label: "Screen Display" },
  { key: "touch", label: "Touch Response" },
  { key: "buttons", label: "Physical Buttons" },
  { key: "charging", label: "Charging Port" },
  { key: "battery", label: "Battery Health" },
  { key: "camera_front", label: "Front Camera" },
  { key: "camera_rear", label: "Rear Camera" },
  { key: "speakers", label: "Speakers" },
  { key: "microphone", label: "Microphone" },
  { key: "wifi", label: "Wi-Fi" },
  { key: "bluetooth", label: "Bluetooth" },
  { key: "face_id", label: "Face ID / Biometrics" },
  { key: "fingerprint", label: "Fingerprint Sensor" },
  { key: "water_damage", label: "Water Damage Indicators" },
  { key: "cosmetic_condition", label: "Cosmetic Condition" },
] as const;

const defaultOf = (key: string) => DEFAULT_REPAIR_STATUSES.find((s) => s.key === key)!;

function asStatus(value: unknown): RepairStatus | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.key !== "string" || v.key === "") return null;
  return {
    key: v.key,
    label: typeof v.label === "string" ? v.label : v.key,
    color: typeof v.color === "string" ? v.color : (DEFAULT_REPAIR_STATUSES.find((s) => s.key === v.key)?.color ?? "gray"),
  };
}

export function getRepairStatuses(settings: ShopSettings | null | undefined): RepairStatus[] {
  const raw = settings?.repair_statuses;
  const list = Array.isArray(raw) ? raw.map(asStatus).filter((s): s is RepairStatus => s !== null) : [];
  if (list.length === 0) return DEFAULT_REPAIR_STATUSES.map((s) => ({ ...s }));

  const renamed = list.map((s) =>
    s.key === "parts_ordered"
      ? { ...s, key: "awaiting_parts", label: s.label === "Parts Ordered" ? "Awaiting parts" : s.label, color: "amber" }
      : s,
  );
  const seen = new Set<string>();
  const out = renamed.filter((s) => (seen.has(s.key) ? false : (seen.add(s.key), true)));

  const toOrder = out.findIndex((s) => s.key === "parts_to_order");
  const awaiting = out.findIndex((s) => s.key === "awaiting_parts");
  if (awaiting >= 0 && toOrder < 0) out.splice(awaiting, 0, { ...defaultOf("parts_to_order") });
  else if (toOrder >= 0 && awaiting < 0) out.splice(toOrder + 1, 0, { ...defaultOf("awaiting_parts") });

  if (!out.some((s) => s.key === "unrepairable")) {
    const warranty = out.findIndex((s) => s.key === "warranty_return");
    const entry = { ...defaultOf("unrepairable") };
    if (warranty >= 0) out.splice(warranty, 0, entry);
    else out.push(entry);
  }
  return out;
}

function titleWords(key: string): string {
  return key
    .split("_")
    .filter((w) => w !== "")
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

export function getRepairStatusLabel(key: string | null | undefined, settings?: ShopSettings | null): string {
  if (!key) return "Unknown";
  const lookup = key === "parts_ordered" ? "awaiting_parts" : key;
  const found = getRepairStatuses(settings).find((s) => s.key === lookup);
  return found ? found.label : titleWords(key);
}

export function getRepairStatusColor(key: string | null | undefined, settings?: ShopSettings | null): string {
  if (!key) return "gray";
  if (key === "parts_ordered") return "amber";
  return getRepairStatuses(settings).find((s) => s.key === key)?.color ?? "gray";
}

export function makeStatusKey(label: string, now: () => number = Date.now): string {
  const key = label
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "");
  return key === "" ? `status_${now()}` : key;
}

export function isPartsToOrderStatus(key: string | null | undefined): boolean {
  return key === "parts_to_order";
}
