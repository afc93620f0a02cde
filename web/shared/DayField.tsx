// A calendar day typed as the shop writes it, day first (dd/mm/yyyy), whatever
// language the webview was started in. Its value is the ISO day (yyyy-mm-dd),
// or "" when empty; text that is not yet a whole day is kept as typed.
import { useEffect, useState } from "react";

/** The ISO day of a day-first text: "" for empty, null when it is no real day. */
export function parseDayText(text: string): string | null {
  const t = text.trim();
  if (!t) return "";
  // An ISO day (pasted, or from a picker) is unambiguous too.
  const iso = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  const m = iso ? [t, iso[3], iso[2], iso[1]] : /^(\d{1,2})[/.\-\s](\d{1,2})[/.\-\s](\d{2}|\d{4})$/.exec(t);
  if (!m) return null;
  const day = Number(m[1]);
  const month = Number(m[2]);
  const year = m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]);
  const date = new Date(Date.UTC(year, month - 1, day));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** An ISO day written day first; "" for anything else. */
function dayText(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "";
}

export interface DayFieldProps {
  label: string;
  /** Ties the field to a visible label; the label text is its accessible name either way. */
  id?: string;
  value: string;
  onChange: (iso: string) => void;
  /** The earliest and latest ISO days taken; a day outside them is marked and not passed on. */
  min?: string;
  max?: string;
}

export function DayField({ label, id, value, onChange, min, max }: DayFieldProps) {
  const [text, setText] = useState(() => dayText(value));
  // A value set from outside (cleared filters, say) replaces what was typed.
  useEffect(() => {
    setText((typed) => (parseDayText(typed) === value ? typed : dayText(value)));
  }, [value]);
  const inRange = (iso: string | null) => iso !== null && (iso === "" || ((!min || iso >= min) && (!max || iso <= max)));
  const typed = parseDayText(text);
  const parsed = inRange(typed) ? typed : null;
  return (
    <input
      id={id}
      aria-label={label}
      placeholder="dd/mm/yyyy"
      inputMode="numeric"
      value={text}
      aria-invalid={parsed === null || undefined}
      title={
        typed === null
          ? "Type the day as dd/mm/yyyy"
          : parsed === null
            ? `Choose a day from ${dayText(min ?? "") || "…"} to ${dayText(max ?? "") || "…"}`
            : undefined
      }
      onChange={(e) => {
        setText(e.target.value);
        const iso = parseDayText(e.target.value);
        if (inRange(iso) && iso !== value) onChange(iso!);
      }}
      onBlur={() => parsed !== null && setText(dayText(parsed))}
    />
  );
}
