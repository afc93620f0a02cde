// @vitest-environment node
// The till's adapter against the stand-in terminal's relay socket, which wants the relay key.
import { afterEach, describe, expect, it, vi } from "vitest";
import { StandInTerminal } from "../../backend/terminal/standInTerminal";
import { openNodeSocket } from "./fakeNexoTerminal.testkit";
import { WorldpayNexoAdapter } from "./nexo";

const KEY = "relay key/with+odd=characters";
let terminal: StandInTerminal | null = null;
let adapter: WorldpayNexoAdapter | null = null;

afterEach(async () => {
  adapter?.dispose();
  adapter = null;
  await terminal?.stop();
  terminal = null;
});

describe("nexo through a relay's socket", () => {
  it.each([
    ["the gateway's key", KEY, true],
    ["a wrong key", "not the key", false],
    ["no key", "", false],
  ])("opens with %s: %s", async (_name, apiKey, opens) => {
    terminal = await StandInTerminal.start({ key: KEY, delayMs: 5 });
    adapter = new WorldpayNexoAdapter({ openSocket: openNodeSocket, log: vi.fn() });
    const config = { useCloud: true, relayUrl: terminal.relayUrl, apiKey, merchantId: "SHOP1", terminalId: terminal.terminalId };
    expect(await adapter.initialize(config)).toBe(opens);
    if (!opens) return;
    const paid = await adapter.initiatePayment({
      amount: 9.99,
      currency: "GBP",
      transactionId: "pending-1",
      receiptNumber: "PENDING",
      description: "Sale: Cable",
    });
    expect(paid).toMatchObject({ success: true, status: "approved" });
    // Asked afterwards, the relay (over HTTP, with the key) says the same.
    expect(await adapter.checkStatus(paid.externalReference!)).toMatchObject({ success: true, status: "approved" });
  });
});
