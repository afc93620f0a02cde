import { beforeEach, describe, expect, it } from "vitest";
import { PRINT_DEBUG_LOG_KEY, appendPrintDebugLog, clearPrintDebugLog, readPrintDebugLog } from "./printDebugLog";

beforeEach(() => localStorage.clear());

describe("print debug log", () => {
  it("keeps the newest 40 entries", () => {
    for (let i = 1; i <= 41; i += 1) appendPrintDebugLog({ stage: `s${i}` });
    const log = readPrintDebugLog();
    expect(log).toHaveLength(40);
    expect([log[0].stage, log[39].stage]).toEqual(["s2", "s41"]);
    expect(log[0].at).toMatch(/^\d{4}-\d\d-\d\dT.*Z$/);
  });

  it("starts afresh over an unreadable log and clears on request", () => {
    localStorage.setItem(PRINT_DEBUG_LOG_KEY, "{broken");
    expect(readPrintDebugLog()).toEqual([]);
    appendPrintDebugLog({ stage: "tauri_print_fail", printer: "P", kind: "usb", error: "E" });
    expect(readPrintDebugLog()).toMatchObject([{ stage: "tauri_print_fail", printer: "P", kind: "usb", error: "E" }]);
    clearPrintDebugLog();
    expect(readPrintDebugLog()).toEqual([]);
  });
});
