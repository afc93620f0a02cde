// Money, dates, ticket numbers and CSV as the pages show them (en-GB).
import { formatMoneyIn } from "../shared/money";
import { readLastSettings } from "./settingsCache";

function defaultCurrency(): string {
  const code = readLastSettings()?.currency_code;
  return typeof code === "string" && code.trim() !== "" ? code.trim() : "GBP";
}

export function formatCurrency(amount: number, currencyCode?: string): string {
  const code = currencyCode || defaultCurrency();
  return formatMoneyIn(amount, code);
}

export function getCurrencySymbol(currencyCode?: string): string {
  const code = currencyCode || defaultCurrency();
  try {
    const part = new Intl.NumberFormat("en-GB", { style: "currency", currency: code, currencyDisplay: "narrowSymbol" })
      .formatToParts(0)
      .find((p) => p.type === "currency");
    return part?.value || "£";
  } catch {
    if (code === "USD") return "$";
    if (code === "EUR") return "€";
    return "£";
  }
}

type DateInput = string | number | Date | null | undefined;

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === "") return null;
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

// Made once: a date formatted with options builds a new formatter each time, which lists of many rows feel.
let dateFormat: Intl.DateTimeFormat | null = null;
let dateTimeFormat: Intl.DateTimeFormat | null = null;

export function formatDate(value: DateInput): string {
  const d = toDate(value);
  if (!d) return "—";
  dateFormat ??= new Intl.DateTimeFormat("en-GB", { day: "2-digit", month: "short", year: "numeric" });
  return dateFormat.format(d);
}

export function formatDateTime(value: DateInput): string {
  const d = toDate(value);
  if (!d) return "—";
  dateTimeFormat ??= new Intl.DateTimeFormat("en-GB", {
    day: "2-digit",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
  return dateTimeFormat.format(d);
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatShortDateTime(value: DateInput): string {
  const d = toDate(value);
  if (!d) return "—";
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${two(d.getFullYear() % 100)} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function isTicketNumber(text: string | null | undefined): boolean {
  return typeof text === "string" && /^TKT-\d{6}-[0-9a-f]{4}$/i.test(text);
}

export function stripTicketPrefix(ticket: string | null | undefined): string {
  if (!ticket) return "—";
  return ticket.replace(/^TKT-/i, "");
}

export function normalizeTicketNumber(existing: string | null | undefined, id: string, createdAt?: DateInput): string {
  if (existing && isTicketNumber(existing)) return existing;
  let datePart: string;
  const long = existing ? /^TKT-(\d{4})(\d{2})(\d{2})-/i.exec(existing) : null;
  if (long) {
    datePart = `${long[1].slice(2)}${long[2]}${long[3]}`;
  } else {
    const d = toDate(createdAt) ?? new Date();
    datePart = `${two(d.getFullYear() % 100)}${two(d.getMonth() + 1)}${two(d.getDate())}`;
  }
  const hex = (id || "").replace(/-/g, "").toLowerCase().slice(0, 4);
  return `TKT-${datePart}-${hex}`;
}

function titleWords(text: string): string {
  return text
    .split("_")
    .filter((w) => w !== "")
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

export function paymentMethodLabel(method: string | null | undefined): string {
  if (!method) return "—";
  switch (method.toLowerCase()) {
    case "cash":
      return "Cash";
    case "card":
    case "terminal":
      return "Card";
    case "transfer":
    case "bank":
      return "Bank";
    case "invoice":
      return "Invoice";
    case "mixed":
      return "Split";
    case "warranty":
      return "Warranty";
    default:
      return titleWords(method);
  }
}

function csvCell(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return /[",\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Builds the CSV text and offers it as a download; returns the text. */
export function downloadCsv(fileName: string, header: unknown[], rows: unknown[][]): string {
  const text = [header, ...rows].map((r) => r.map(csvCell).join(",")).join("\n");
  try {
    const blob = new Blob([text], { type: "text/csv;charset=utf-8;" });
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  } catch (error) {
    console.warn("[Settings] CSV download failed:", error);
  }
  return text;
}
