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
