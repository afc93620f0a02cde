// The keyboard-wedge reader: a scanner types its code as a very fast burst of
// keys ending in Enter. This tells such a burst from a person typing, delivers
// the code once, and keeps the scanner's characters out of the field that had
// focus. Fields marked `data-barcode-scan-input` are scan fields: the reader
// types into them itself, so a burst never lands half in one field.

export interface BarcodeScannerOptions {
  onScan: (code: string) => void;
  enabled?: boolean;
  /** Shortest accepted burst (4). */
  minLength?: number;
  /** Longest gap inside one burst, in ms (100). */
  maxInterval?: number;
  /** The same code is not delivered twice within this time (900 ms). */
  scanCooldownMs?: number;
  /** A text matching this is accepted whatever its typing speed, outside ordinary text fields. */
  alwaysAcceptPattern?: RegExp;
  /** A text for which this is true is dropped. */
  ignoreScan?: (code: string) => boolean;
}

export const SCAN_FIELD_ATTRIBUTE = "data-barcode-scan-input";
/** A gap under this is a machine's, not a person's. */
const FAST_GAP_MS = 50;

export interface BarcodeWedge {
  keydown: (e: KeyboardEvent) => void;
  /** Updates the options without losing a burst in progress. */
  setOptions: (o: BarcodeScannerOptions) => void;
  dispose: () => void;
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

const NON_TEXT_INPUTS = new Set(["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image", "hidden"]);

export function isTextField(el: EventTarget | null): el is TextField {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NON_TEXT_INPUTS.has(el.type);
}

function isScanField(el: EventTarget | null): el is HTMLInputElement {
  return el instanceof HTMLInputElement && el.hasAttribute(SCAN_FIELD_ATTRIBUTE);
}

/** At least ceil(60 %) of the gaps are a machine's, and the burst is long enough. */
export function looksLikeScanBurst(text: string, intervals: readonly number[], minLength: number): boolean {
  if (text.length < minLength || intervals.length === 0) return false;
  const fast = intervals.filter((g) => g < FAST_GAP_MS).length;
  return fast >= Math.ceil(0.6 * intervals.length);
}

/** Sets a field's text as typing would, so that page state that listens to "input" sees it. */
function setFieldText(field: TextField, text: string): void {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")?.set;
  if (setter) setter.call(field, text);
  else field.value = text;
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

function blurField(field: HTMLElement): void {
  const active = document.activeElement;
  if (active === field || isScanField(active)) (active as HTMLElement).blur();
  field.blur();
}

function stripHash(text: string): string {
  return text.replace(/^#+/, "").trim();
}

function isPrintable(e: KeyboardEvent): boolean {
  return e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && !e.isComposing && e.key !== "Unidentified";
}

export function createBarcodeWedge(initial: BarcodeScannerOptions, now: () => number = () => Date.now()): BarcodeWedge {
  let o = initial;
  let buffer = "";
  let intervals: number[] = [];
  let lastKeyAt = 0;
  let element: EventTarget | null = null;
  // The text of the ordinary field the burst began in, as it stood before the burst.
  let fieldBefore: { field: TextField; text: string; start: number; end: number } | null = null;
  // Characters of the burst held back from that field because they came at a machine's speed.
  let held = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastCode = "";
  let lastCodeAt = -Infinity;
  // Scan fields: what the current burst typed into each, and when its last character went in.
  const shadows = new WeakMap<HTMLInputElement, string>();
  let shadowField: HTMLInputElement | null = null;
  let shadowAt = -Infinity;

  const minLength = () => o.minLength ?? 4;
  const maxInterval = () => o.maxInterval ?? 100;
  const accepts = (text: string) => !!text && !!o.alwaysAcceptPattern && o.alwaysAcceptPattern.test(text);

  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const resetBurst = () => {
    buffer = "";
    intervals = [];
    fieldBefore = null;
    held = false;
  };

  const deliver = (text: string) => {
    const code = stripHash(text) || text.trim();
    if (!code) return;
    const at = now();
    if (code === lastCode && at - lastCodeAt < (o.scanCooldownMs ?? 900)) return;
    lastCode = code;
    lastCodeAt = at;
    o.onScan(code);
  };

  /** Whether a burst typed outside scan fields counts as a scan. */
  const isScan = (text: string, gaps: readonly number[], inTextField: boolean) => {
    const code = stripHash(text);
    if (looksLikeScanBurst(text, gaps, minLength()) || looksLikeScanBurst(code, gaps, minLength())) return true;
    // A word typed into a search box fits the pattern too: there only the speed test decides.
    return !inTextField && (accepts(text) || accepts(code));
  };

  const flush = () => {
    clearTimer();
    const text = buffer;
    const gaps = intervals;
    const target = element;
    const before = fieldBefore;
    const wasHeld = held;
    resetBurst();
    const code = stripHash(text);
    const inTextField = isTextField(target) && !isScanField(target);
    const dropped = !code || (o.ignoreScan && (o.ignoreScan(code) || o.ignoreScan(text)));
    if (dropped || !isScan(text, gaps, inTextField)) {
      // A fast typist is no scanner: what was held back goes into the field as typed.
      if (inTextField && wasHeld && before?.field === target && !dropped) {
        setFieldText(target, before.text.slice(0, before.start) + text + before.text.slice(before.end));
      }
      // A dropped scan (a web address) leaves nothing of itself behind either.
      if (inTextField && dropped && code && before?.field === target && target.value !== before.text) setFieldText(target, before.text);
      return;
    }
    deliver(code);
    if (isScanField(target)) blurField(target);
    else if (inTextField) {
      // The first keys of the burst reached the field before its speed showed: give the field back its own text.
      const field = target;
      const restore = before?.field === field ? before.text : "";
      setTimeout(() => {
        if (field.value !== restore) setFieldText(field, restore);
      }, 0);
    }
  };

  const scanFieldKey = (e: KeyboardEvent, field: HTMLInputElement, at: number) => {
    if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      clearTimer();
      resetBurst();
      const shadow = shadows.get(field) ?? "";
      const value = field.value;
      const text = shadow.length > value.length && (!value || shadow.endsWith(value)) ? shadow : value || shadow;
      shadows.delete(field);
      shadowField = null;
      const code = stripHash(text);
      if (o.ignoreScan && (o.ignoreScan(code) || o.ignoreScan(text))) {
        setFieldText(field, "");
        blurField(field);
        return;
      }
      if (code.length >= minLength() || accepts(code)) {
        if (field.value !== code) setFieldText(field, code);
        deliver(code);
        blurField(field);
      }
      return;
    }
    if (e.key === "Backspace" || e.key === "Delete") {
      shadows.delete(field);
      shadowAt = at;
      return;
    }
    if (!isPrintable(e)) return;
    e.preventDefault();
    const shadow = shadows.get(field);
    let next: string;
    let caret: number;
    if (shadowField === field && shadow !== undefined && at - shadowAt <= maxInterval()) {
      next = shadow + e.key;
      caret = next.length;
    } else {
      const start = field.selectionStart ?? field.value.length;
      const end = field.selectionEnd ?? start;
      next = field.value.slice(0, start) + e.key + field.value.slice(end);
      caret = start + 1;
    }
    shadows.set(field, next);
    shadowField = field;
    shadowAt = at;
    setFieldText(field, next);
    try {
      field.setSelectionRange(caret, caret);
    } catch {
      // Some input types have no caret.
    }
  };

  const keydown = (e: KeyboardEvent) => {
    if (o.enabled === false || e.repeat) return;
    const at = now();
    const gap = lastKeyAt ? at - lastKeyAt : 0;
    lastKeyAt = at;
    const target = e.target;
    if (isScanField(target)) return scanFieldKey(e, target, at);
    // A pause ends the burst before this key: it is judged now, so characters it held back go into their field.
    if (gap > maxInterval() && buffer) flush();
    element = target;
    if (e.key === "Enter") {
      if (buffer && isScan(buffer, intervals, isTextField(target))) {
        e.preventDefault();
        // The Enter ends the scan: the field's own Enter (a search, a button) must not also act on it.
        e.stopPropagation();
        flush();
      }
      return;
    }
    if (isPrintable(e)) {
      if (isTextField(target)) {
        if (!buffer) {
          const start = target.selectionStart ?? target.value.length;
          fieldBefore = { field: target, text: target.value, start, end: target.selectionEnd ?? start };
        }
        const recent = intervals.slice(-3);
        if (buffer && recent.length > 0 && recent.reduce((s, g) => s + g, 0) / recent.length < FAST_GAP_MS) {
          e.preventDefault();
          held = true;
        }
      }
      // Only the gaps between the burst's own keys count: the pause before its first key is none of them, and keys
      // that come in the same millisecond (a busy page hands a queued burst over at once) are the fastest of all.
      if (buffer) intervals.push(gap);
      buffer += e.key;
    }
    clearTimer();
    timer = setTimeout(flush, 2 * maxInterval());
  };

  return {
    keydown,
    setOptions: (next) => {
      o = next;
    },
    dispose: () => {
      clearTimer();
      resetBurst();
    },
  };
}
