import { classifyScanCode } from "./scanCodes";

describe("scan codes", () => {
  it.each([
    ["RCP-261216-ce23", "receipt"],
    ["rcp261216ce23aa", "receipt"],
    ["TKT-261216-0a1b", "ticket"],
    ["2612160a1b", "ticket"],
    ["5012345000011", "unknown"],
    ["12345678", "unknown"],
    ["HV-ABC123", "unknown"],
    ["", "unknown"],
  ])("reads %j as %s", (code, kind) => {
    expect(classifyScanCode(code)).toBe(kind);
  });
});
