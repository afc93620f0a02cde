import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBarcodeWedge, looksLikeScanBurst, SCAN_FIELD_ATTRIBUTE, type BarcodeScannerOptions } from "./barcodeWedge";
import { looksLikeNonCode } from "./scanCodes";

const FRAME_PATTERN = /^(TKT|RCP)?[\dA-Z-]{4,}$/i;
let scans: string[];
let detach: () => void = () => undefined;

function listen(options: Partial<BarcodeScannerOptions> = {}) {
  const wedge = createBarcodeWedge({ onScan: (c) => scans.push(c), ...options });
  const onKey = (e: KeyboardEvent) => wedge.keydown(e);
  window.addEventListener("keydown", onKey, true);
  detach = () => {
    window.removeEventListener("keydown", onKey, true);
    wedge.dispose();
  };
}

/** Presses the keys `gap` ms apart on `target`; a key nobody stopped types into a text field, as a browser would. */
function press(target: HTMLElement, keys: string, gap: number) {
  for (const key of [...keys.replace(/\n/g, "\r")].map((k) => (k === "\r" ? "Enter" : k))) {
    vi.advanceTimersByTime(gap);
    const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    target.dispatchEvent(e);
    if (!e.defaultPrevented && key.length === 1 && target instanceof HTMLInputElement) target.value += key;
  }
}

function field(text = "", scanField = false): HTMLInputElement {
  const input = document.createElement("input");
  input.value = text;
  if (scanField) input.setAttribute(SCAN_FIELD_ATTRIBUTE, "");
  document.body.appendChild(input);
  input.focus();
  input.setSelectionRange(text.length, text.length);
  return input;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  scans = [];
  document.body.innerHTML = "";
});

afterEach(() => {
  detach();
  detach = () => undefined;
  vi.useRealTimers();
});

describe("the wedge reader", () => {
  it.each([
    // 4 gaps, 2 fast: 60 % of 4 rounds up to 3.
    [[10, 10, 80, 80], false],
    [[10, 10, 10, 80, 80], true],
    [[10, 10, 10], true],
    [[], false],
  ])("counts a burst with gaps %j as a scan: %s", (gaps, scan) => {
    expect(looksLikeScanBurst("RCP261216CE23", gaps, 4)).toBe(scan);
  });

  it("leaves 7510 typed at a person's speed in the search field", () => {
    listen({ alwaysAcceptPattern: FRAME_PATTERN });
    const search = field();
    press(search, "7510\n", 150);
    vi.advanceTimersByTime(1000);
    expect(scans).toEqual([]);
    expect(search.value).toBe("7510");
  });

  it("does not take a word typed quickly into a text field for a scan because it fits the pattern", () => {
    listen({ alwaysAcceptPattern: FRAME_PATTERN });
    const search = field();
    press(search, "cable\n", 70);
    vi.advanceTimersByTime(1000);
    expect(scans).toEqual([]);
    expect(search.value).toBe("cable");
    // Outside a text field the pattern alone is enough.
    press(document.body, "TKT-0A1B\n", 70);
    expect(scans).toEqual(["TKT-0A1B"]);
  });

  it("delivers a burst in an ordinary field once and gives the field back its text from before", () => {
    listen({ alwaysAcceptPattern: FRAME_PATTERN });
    const notes = field("screen ");
    vi.advanceTimersByTime(500);
    press(notes, "RCP-261216-CE23\n", 8);
    vi.advanceTimersByTime(20);
    expect(scans).toEqual(["RCP-261216-CE23"]);
    expect(notes.value).toBe("screen ");
  });

  it("delivers the same code once within 900 ms and again after", () => {
    listen();
    press(document.body, "5012345000011\n", 8);
    vi.advanceTimersByTime(300);
    press(document.body, "5012345000011\n", 8);
    vi.advanceTimersByTime(900);
    press(document.body, "5012345000011\n", 8);
    expect(scans).toEqual(["5012345000011", "5012345000011"]);
  });

  it("takes a burst whose keys all come in the same millisecond", () => {
    listen();
    press(document.body, "RCP26121604F0\n", 0);
    expect(scans).toEqual(["RCP26121604F0"]);
  });

  it("does not count the pause before a burst as one of its gaps", () => {
    listen();
    press(document.body, "5012345000011\n", 8);
    vi.advanceTimersByTime(5000);
    // 3 gaps, 2 fast: enough, unless the 5 s pause were a fourth.
    press(document.body, "12", 8);
    press(document.body, "3", 60);
    press(document.body, "4\n", 8);
    expect(scans).toEqual(["5012345000011", "1234"]);
  });

  it("flushes a burst without Enter after 200 ms", () => {
    listen();
    press(document.body, "12345678", 8);
    expect(scans).toEqual([]);
    vi.advanceTimersByTime(200);
    expect(scans).toEqual(["12345678"]);
  });

  it("gives a fast typist back the characters it held, and drops a scanned web address without a trace", () => {
    listen({ ignoreScan: looksLikeNonCode });
    const name = field("Jo");
    // Quick keys, the last held back as a burst might be, then a pause: it is given back before the next key.
    press(name, "hny", 20);
    press(name, "!", 150);
    vi.advanceTimersByTime(250);
    expect(scans).toEqual([]);
    expect(name.value).toBe("Johny!");
    press(name, "https://fix.example/a\n", 5);
    vi.advanceTimersByTime(250);
    expect(scans).toEqual([]);
    expect(name.value).toBe("Johny!");
  });

  it("types into a scan field itself and hands over the whole code on Enter", () => {
    listen();
    const scan = field("", true);
    const inputs: string[] = [];
    scan.addEventListener("input", () => inputs.push(scan.value));
    press(scan, "#TKT-261216-0A1B\n", 8);
    expect(scans).toEqual(["TKT-261216-0A1B"]);
    expect(scan.value).toBe("TKT-261216-0A1B");
    expect(inputs[0]).toBe("#");
    expect(document.activeElement).not.toBe(scan);
  });

  it("does nothing while switched off", () => {
    listen({ enabled: false });
    press(document.body, "12345678\n", 8);
    expect(scans).toEqual([]);
  });
});
