import { classifyScanCode, looksLikeNonCode, receiptCodeMatches, ticketCodeMatches } from "./scanCodes";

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

  it.each([
    ["RCP-261216-ce23", "RCP261216CE23", true],
    ["RCP-261216-ce23", "261216-CE23", true],
    ["RCP-261216-ce23", "RCP-261216-CE2B", true],
    ["RCP-261216-ce23", "RCP-261216-CEXX", true],
    ["RCP-261216-ce23", "RCP-261216-DE23", false],
    ["RCP-5012345000011", "5012345000011", true],
    ["RCP-X5012345000011", "5012345000011", false],
    ["RCP-261216-ce23", "", false],
  ])("receipt %s against scanned %j: %s", (stored, scanned, match) => {
    expect(receiptCodeMatches(stored, scanned)).toBe(match);
  });

  it.each([
    ["TKT-261216-0a1b", "tkt2612160A1B", true],
    ["TKT-261216-0a1b", "0A1B", true],
    ["TKT-261216-0a1b", "x2612160A1B", true],
    ["TKT-26121650123456", "50123456", false],
    ["TKT-261216-0a1b", "A1B", false],
  ])("ticket %s against scanned %j: %s", (stored, scanned, match) => {
    expect(ticketCodeMatches(stored, scanned)).toBe(match);
  });

  it.each([
    ["https://fix.example/p", true],
    ["WWW.fix.example", true],
    ["tel:0123", true],
    ["RCP-261216-CE23", false],
    ["a much longer text with spaces", true],
    ["", false],
  ])("%j is no code of ours: %s", (text, nonCode) => {
    expect(looksLikeNonCode(text)).toBe(nonCode);
  });
});
