import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEVICE_RECEIPT_PRINT_EVENT,
  DEVICE_RECEIPT_PRINT_KEY,
  getDeviceReceiptPrintPrefsSync,
  resetDeviceReceiptPrintPrefsCache,
  saveDeviceReceiptPrintPrefs,
} from "./devicePrintPrefs";
import { configurePrintHooks } from "./printHooks";

beforeEach(() => {
  localStorage.clear();
  resetDeviceReceiptPrintPrefsCache();
});
afterEach(() => {
  delete window.__HALVORINE_INTERNALS__;
  configurePrintHooks({});
});

describe("device receipt preferences", () => {
  it.each([
    ['{"horizontal_shift_dots":30,"alignment_epoch":2}', 24, 2],
    ['{"horizontal_shift_dots":-30,"alignment_epoch":2}', -24, 2],
    ['{"horizontal_shift_dots":"left","alignment_epoch":2}', 0, 2],
    ['{"horizontal_shift_dots":3.6}', 4, 1],
    ["not json", 0, 2],
    [null, 0, 2],
  ])("reads %s as shift %i, epoch %i", (stored, shift, epoch) => {
    if (stored !== null) localStorage.setItem(DEVICE_RECEIPT_PRINT_KEY, stored);
    expect(getDeviceReceiptPrintPrefsSync()).toEqual({ horizontal_shift_dots: shift, alignment_epoch: epoch });
  });

  it("moves an old desktop shift back once and writes the record back", () => {
    window.__HALVORINE_INTERNALS__ = {};
    localStorage.setItem(DEVICE_RECEIPT_PRINT_KEY, '{"horizontal_shift_dots":-10}');
    expect(getDeviceReceiptPrintPrefsSync()).toEqual({ horizontal_shift_dots: -3, alignment_epoch: 2 });
    expect(JSON.parse(localStorage.getItem(DEVICE_RECEIPT_PRINT_KEY)!)).toEqual({ horizontal_shift_dots: -3, alignment_epoch: 2 });
  });

  it("saves under both keys, limited, and announces the change", () => {
    configurePrintHooks({ installId: () => "install-1" });
    const heard = vi.fn();
    window.addEventListener(DEVICE_RECEIPT_PRINT_EVENT, heard);
    expect(saveDeviceReceiptPrintPrefs({ horizontal_shift_dots: 99 })).toEqual({ horizontal_shift_dots: 24, alignment_epoch: 2 });
    expect(localStorage.getItem(`install-1:${DEVICE_RECEIPT_PRINT_KEY}`)).toBe(localStorage.getItem(DEVICE_RECEIPT_PRINT_KEY));
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(DEVICE_RECEIPT_PRINT_EVENT, heard);
  });
});
