import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEVICE_RECEIPT_PRINT_KEY, resetDeviceReceiptPrintPrefsCache, saveDeviceReceiptPrintPrefs } from "../../print/devicePrintPrefs";
import { DeviceAlignmentPanel, SAVED_NOTE_MS } from "./DeviceAlignment";

const stored = () => JSON.parse(localStorage.getItem(DEVICE_RECEIPT_PRINT_KEY) ?? "null")?.horizontal_shift_dots;

beforeEach(() => {
  localStorage.clear();
  resetDeviceReceiptPrintPrefsCache();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("this device's receipt alignment", () => {
  it.each([
    ["-20", -20, "Shift: -20 dots (left)"],
    ["7", 7, "Shift: +7 dots (right)"],
    ["20", 20, "Shift: +20 dots (right)"],
  ])("moving the slider to %s stores %i and reads %j", (value, dots, label) => {
    render(<DeviceAlignmentPanel />);
    fireEvent.change(screen.getByRole("slider"), { target: { value } });
    expect(stored()).toBe(dots);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Saved for this device.");
    act(() => vi.advanceTimersByTime(SAVED_NOTE_MS));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows a wider shift saved elsewhere on its label with the slider at its end, and Reset saves 0", () => {
    render(<DeviceAlignmentPanel />);
    act(() => void saveDeviceReceiptPrintPrefs({ horizontal_shift_dots: -24 }));
    expect(screen.getByText("Shift: -24 dots (left)")).toBeInTheDocument();
    expect(screen.getByRole("slider")).toHaveValue("-20");
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(stored()).toBe(0);
    expect(screen.getByText("Shift: 0 dots (centred)")).toBeInTheDocument();
  });
});
