// The shop's own calendar dates of moments: the local date, not the UTC one.

const pad = (n: number) => String(n).padStart(2, "0");

/** The shop's own calendar date of a moment, "YYYY-MM-DD" (its local date, not the UTC one). */
export function localDayKey(at: Date | number): string {
  const d = at instanceof Date ? at : new Date(at);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The shop's local date of a time, worked out once a day: sales come in time order, most of a day together. */
export function localDayKeys(): (time: number) => string {
  let from = Infinity;
  let to = -Infinity;
  let key = "";
  return (time) => {
    if (time >= from && time < to) return key;
    const d = new Date(time);
    from = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
    to = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
    key = localDayKey(d);
    return key;
  };
}

const twoDigits = (s: string, i: number) => {
  const a = s.charCodeAt(i) - 48;
  const b = s.charCodeAt(i + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : NaN;
};

// The last date met and its UTC midnight: a period's stored times come a day's worth together.
let lastDate = NaN;
let lastMidnight = NaN;

/**
 * The milliseconds of a stored time, as `Date.parse` gives them, read without it for the forms the
 * stores hold ("2026-07-14T09:30:00.000Z", "2026-07-14 09:30:00.123456+00:00"); any other
 * text (no zone, a date alone, an odd year) goes to `Date.parse`. A year of sales reads a time a row.
 */
export function storedTimeOf(text: string): number {
  const n = text.length;
  if (n < 20 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45 || text.charCodeAt(13) !== 58 || text.charCodeAt(16) !== 58)
    return Date.parse(text);
  const t = text.charCodeAt(10);
  if (t !== 84 && t !== 32) return Date.parse(text);
  const date = twoDigits(text, 0) * 1_000_000 + twoDigits(text, 2) * 10_000 + twoDigits(text, 5) * 100 + twoDigits(text, 8);
  const h = twoDigits(text, 11);
  const mi = twoDigits(text, 14);
  const s = twoDigits(text, 17);
  if (!(h < 24 && mi < 60 && s < 60) || Number.isNaN(date)) return Date.parse(text);
  let i = 19;
  let ms = 0;
  if (text.charCodeAt(i) === 46) {
    // A fraction: its first three digits are the milliseconds, the rest are dropped as `Date.parse` does.
    i++;
    let scale = 100;
    const from = i;
    for (let c = text.charCodeAt(i) - 48; c >= 0 && c <= 9; c = text.charCodeAt(++i) - 48) {
      ms += c * scale;
      scale /= 10;
    }
    if (i === from) return Date.parse(text);
    ms = Math.floor(ms);
  }
  let offset = 0;
  const z = text.charCodeAt(i);
  if (z === 90 && i + 1 === n) offset = 0;
  else if ((z === 43 || z === 45) && i + 6 === n && text.charCodeAt(i + 3) === 58) {
    const oh = twoDigits(text, i + 1);
    const om = twoDigits(text, i + 4);
    if (!(oh < 24 && om < 60)) return Date.parse(text);
    offset = (z === 43 ? 1 : -1) * (oh * 60 + om) * 60_000;
  } else return Date.parse(text);
  if (date !== lastDate) {
    // The date checked once (a 31st of a short month is no date).
    const midnight = Date.parse(`${text.slice(0, 10)}T00:00:00Z`);
    if (Number.isNaN(midnight)) return Date.parse(text);
    lastDate = date;
    lastMidnight = midnight;
  }
  return lastMidnight + h * 3_600_000 + mi * 60_000 + s * 1000 + ms - offset;
}
