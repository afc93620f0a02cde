import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeNexoTerminal, openNodeSocket, type NexoMessage } from "./fakeNexoTerminal.testkit";
import { CONNECTION_LOST, readXmlAnswer, reconnectDelay, TIMEOUT_MESSAGE, WorldpayNexoAdapter, type SocketLike } from "./nexo";
import type { PaymentRequest, PaymentResult } from "./types";

const request: PaymentRequest = {
  amount: 12.345,
  currency: "GBP",
  transactionId: "pending-1700000000000",
  receiptNumber: "PENDING",
  description: "Sale: Screen",
};

let terminal: FakeNexoTerminal | null = null;
let adapter: WorldpayNexoAdapter | null = null;

afterEach(async () => {
  vi.useRealTimers();
  adapter?.dispose();
  adapter = null;
  await terminal?.stop();
  terminal = null;
});

async function connected(extra: { onLateResult?: (ref: string, r: PaymentResult) => void } = {}) {
  terminal = await FakeNexoTerminal.start();
  const log = vi.fn();
  adapter = new WorldpayNexoAdapter({ openSocket: openNodeSocket, log, ...extra });
  const ready = await adapter.initialize({
    useDirectConnection: true,
    terminalIp: "127.0.0.1",
    terminalPort: terminal.port,
    merchantId: "SHOP1",
    terminalId: "T-9",
  });
  expect(ready).toBe(true);
  return { t: terminal, a: adapter, log };
}

async function pay(): Promise<{ result: Promise<PaymentResult>; sent: NexoMessage }> {
  const result = adapter!.initiatePayment(request);
  const sent = await terminal!.next();
  return { result, sent };
}

describe("nexo terminal over a direct connection", () => {
  it("sends the payment with a fresh unguessable service id and the amount in pence", async () => {
    const { a } = await connected();
    const first = await pay();
    expect(first.sent.MessageHeader).toMatchObject({
      MessageClass: "Service",
      MessageCategory: "Payment",
      MessageType: "Request",
      SaleID: "SHOP1",
      POIID: "T-9",
    });
    expect(first.sent.PaymentRequest).toMatchObject({
      SaleData: { SaleTransactionID: { TransactionID: "pending-1700000000000" } },
      PaymentTransaction: { AmountsReq: { Currency: "GBP", RequestedAmount: 12.35 } },
    });
    const id1 = String(first.sent.MessageHeader.ServiceID);
    expect(id1).toMatch(/^[0-9a-f-]{36}$/);
    expect(id1).not.toContain("pending");
    a.cancelTransaction(id1);
    await first.result;
    const second = await pay();
    expect(second.sent.MessageHeader.ServiceID).not.toBe(id1);
  });

  it.each([
    ["approved", { result: "Success" }, { success: true, status: "approved" }],
    [
      "declined with detail",
      { status: "declined", errorDetail: "Insufficient funds" },
      { success: false, status: "declined", errorMessage: "Insufficient funds" },
    ],
    ["declined", { result: "Declined" }, { success: false, status: "declined", errorMessage: "Card declined" }],
    ["cancelled", { result: "Cancelled" }, { success: false, status: "cancelled", errorMessage: "Payment cancelled" }],
    ["an error", { error: "Card reader fault" }, { success: false, status: "error", errorMessage: "Card reader fault" }],
  ])("reads a reply: %s", async (_name, fields, expected) => {
    await connected();
    const { result, sent } = await pay();
    terminal!.answer(sent, fields);
    expect(await result).toMatchObject({ ...expected, externalReference: sent.MessageHeader.ServiceID });
  });

  it("ignores replies for another service id or another terminal, and waits for its own", async () => {
    await connected();
    const { result, sent } = await pay();
    const h = sent.MessageHeader;
    terminal!.reply({ MessageHeader: { ServiceID: "someone-else", POIID: h.POIID }, result: "Success" });
    terminal!.reply({ MessageHeader: { ServiceID: h.ServiceID, POIID: "T-OTHER" }, result: "Success" });
    terminal!.reply({ transactionReference: h.ServiceID, result: "Success" }); // no terminal named
    terminal!.reply("not json and not xml");
    terminal!.answer(sent, { status: "declined" });
    expect(await result).toMatchObject({ status: "declined" });
  });

  it("reads an XML reply", async () => {
    await connected();
    const { result, sent } = await pay();
    const h = sent.MessageHeader;
    terminal!.reply(
      `<SaleToPOIResponse><POIID>T-9</POIID><ServiceID>${String(h.ServiceID)}</ServiceID><Result>Success</Result></SaleToPOIResponse>`,
    );
    expect(await result).toMatchObject({ success: true, status: "approved" });
    expect(readXmlAnswer("<x><Result>Failure</Result><ServiceID>a</ServiceID></x>").result).toMatchObject({
      status: "declined",
      errorMessage: "Payment declined",
    });
  });

  it("keeps a late approval after a cancel, and the status check reports it", async () => {
    const late = vi.fn();
    const { a } = await connected({ onLateResult: late });
    const { result, sent } = await pay();
    const ref = String(sent.MessageHeader.ServiceID);
    await a.cancelTransaction(ref);
    expect(await result).toMatchObject({ status: "cancelled", errorMessage: "Cancelled by operator" });
    const abort = await terminal!.next();
    expect(abort).toMatchObject({
      MessageHeader: { MessageCategory: "Abort", POIID: "T-9" },
      AbortRequest: { MessageReference: { MessageCategory: "Payment", ServiceID: ref } },
    });
    terminal!.answer(sent, { result: "Success" });
    await vi.waitFor(() => expect(late).toHaveBeenCalledOnce());
    expect(late.mock.calls[0][1]).toMatchObject({ success: true, status: "approved", externalReference: ref });
    expect(await a.checkStatus(ref)).toMatchObject({ success: true, status: "approved" });
  });

  it("cancels by the till's transaction id as well as by the terminal reference", async () => {
    const { a } = await connected();
    const { result, sent } = await pay();
    expect(await a.cancelTransaction("pending-1700000000000")).toBe(true);
    expect(await result).toMatchObject({ status: "cancelled", externalReference: sent.MessageHeader.ServiceID });
    expect(await terminal!.next()).toMatchObject({ AbortRequest: { MessageReference: { ServiceID: sent.MessageHeader.ServiceID } } });
  });

  it("asks the terminal what became of a timed-out payment", async () => {
    const { a } = await connected();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, sent } = await pay();
    vi.advanceTimersByTime(120_000);
    expect(await result).toMatchObject({ success: false, status: "error", errorMessage: TIMEOUT_MESSAGE });
    const ref = String(sent.MessageHeader.ServiceID);
    const status = a.checkStatus(ref);
    const ask = await terminal!.next();
    expect(ask).toMatchObject({
      MessageHeader: { MessageCategory: "TransactionStatus", POIID: "T-9" },
      TransactionStatusRequest: { MessageReference: { ServiceID: ref } },
    });
    terminal!.answer(ask, { status: "approved" });
    expect(await status).toMatchObject({ success: true, status: "approved", externalReference: ref });
  });

  it("reports an unknown outcome when the terminal does not answer the status question", async () => {
    const { a } = await connected();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, sent } = await pay();
    vi.advanceTimersByTime(120_000);
    await result;
    const status = a.checkStatus(String(sent.MessageHeader.ServiceID));
    await terminal!.next();
    vi.advanceTimersByTime(10_000);
    expect(await status).toMatchObject({ success: false, status: "unknown" });
  });

  it("ends a payment whose connection drops as not known, and reconnects", async () => {
    const { log } = await connected();
    const { result, sent } = await pay();
    terminal!.drop();
    expect(await result).toMatchObject({
      success: false,
      status: "error",
      errorMessage: CONNECTION_LOST,
      externalReference: sent.MessageHeader.ServiceID,
    });
    expect(log).toHaveBeenCalledWith("[WorldpayNexo] Direct connection closed");
    expect(log).toHaveBeenCalledWith("[WorldpayNexo] Reconnecting in 2000ms (attempt 1)");
  });
});

describe("nexo without a terminal connection", () => {
  it("refuses a payment with neither socket nor relay", async () => {
    const a = new WorldpayNexoAdapter({ openSocket: () => null, log: vi.fn() });
    expect(await a.initialize({ apiKey: "k", merchantId: "m" })).toBe(true);
    expect(await a.initiatePayment(request)).toEqual({ success: false, status: "error", errorMessage: "Terminal not connected" });
    expect(await a.initialize({})).toBe(false);
  });

  it.each([
    ["the time-out", () => vi.advanceTimersByTime(120_000), { status: "error", errorMessage: TIMEOUT_MESSAGE }],
    [
      "a cancel",
      (a: WorldpayNexoAdapter) => void a.cancelTransaction(request.transactionId),
      { status: "cancelled", errorMessage: "Cancelled by operator" },
    ],
    ["disposing", (a: WorldpayNexoAdapter) => a.dispose(), { status: "cancelled", errorMessage: "Gateway disposed" }],
  ])("stops waiting for a silent relay on %s, and asks it later what became of the payment", async (_name, end, expected) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const fetch = vi.fn((url: string, init?: RequestInit) =>
      url.endsWith("/status/svc-9")
        ? Promise.resolve(new Response(JSON.stringify({ status: "approved" })))
        : JSON.parse(String(init?.body)).MessageHeader.MessageCategory === "Abort"
          ? Promise.resolve(new Response("{}"))
          : new Promise<Response>((_ok, bad) => init?.signal?.addEventListener("abort", () => bad(new Error("aborted")))),
    );
    const a = new WorldpayNexoAdapter({ openSocket: () => null, log: vi.fn(), fetch, newReference: () => "svc-9" });
    await a.initialize({ apiKey: "relay-key", merchantId: "m", relayUrl: "https://relay.test/pay", terminalId: "T-1" });
    const paying = a.initiatePayment(request);
    expect(await a.checkStatus("svc-9")).toMatchObject({ status: "processing" });
    end(a);
    expect(await paying).toMatchObject({ success: false, externalReference: "svc-9", ...expected });
    if (expected.status === "cancelled" && expected.errorMessage === "Cancelled by operator") {
      const abort = fetch.mock.calls.find(([, i]) => String(i?.body).includes('"Abort"'));
      expect(abort?.[1]).toMatchObject({ headers: { Authorization: "Bearer relay-key" } });
      expect(JSON.parse(String(abort?.[1]?.body))).toMatchObject({ AbortRequest: { MessageReference: { ServiceID: "svc-9" } } });
    }
    // The card may have gone through after all: the relay is asked, never assumed.
    expect(await a.checkStatus("svc-9")).toMatchObject({ success: true, status: "approved" });
  });

  it("posts to the relay with its key in a header and accepts only an answer naming the payment", async () => {
    const fetch = vi.fn();
    const a = new WorldpayNexoAdapter({ openSocket: () => null, log: vi.fn(), fetch, newReference: () => "svc-1" });
    await a.initialize({ apiKey: "relay-key", merchantId: "m", relayUrl: "https://relay.test/pay", terminalId: "T-1" });
    const json = (body: unknown) => Promise.resolve(new Response(JSON.stringify(body), { status: 200 }));
    fetch.mockReturnValueOnce(json({ transactionReference: "svc-1", POIID: "T-1", result: "Success" }));
    expect(await a.initiatePayment(request)).toMatchObject({ success: true, status: "approved", externalReference: "svc-1" });
    const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://relay.test/pay");
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer relay-key" });
    expect(JSON.parse(String(init.body))).toMatchObject({ MessageHeader: { ServiceID: "svc-1", POIID: "T-1" } });

    fetch.mockReturnValueOnce(json({ result: "Success" }));
    expect(await a.initiatePayment(request)).toMatchObject({ success: false, status: "unknown" });
    fetch.mockReturnValueOnce(json({ transactionReference: "svc-1", status: "nope" }));
    expect(await a.initiatePayment(request)).toMatchObject({ success: false, status: "declined", errorMessage: "Declined" });
    fetch.mockRejectedValueOnce(new Error("offline"));
    expect(await a.initiatePayment(request)).toMatchObject({ success: false, status: "error", errorMessage: "offline" });

    fetch.mockReturnValueOnce(json({ status: "approved" }));
    expect(await a.checkStatus("svc 1")).toMatchObject({ success: true, status: "approved" });
    expect(fetch.mock.calls.at(-1)![0]).toBe("https://relay.test/pay/status/svc%201");
    fetch.mockRejectedValueOnce(new Error("x"));
    expect(await a.checkStatus("svc-1")).toMatchObject({ status: "error", errorMessage: "Status check failed" });
  });

  it("reconnects after 2, 4, 8, 16 and 30 seconds, then stops, and dispose leaves no timer", async () => {
    vi.useFakeTimers();
    const sockets: SocketLike[] = [];
    const log = vi.fn();
    const openSocket = () => {
      const s: SocketLike = { readyState: 0, send: vi.fn(), close: vi.fn(), onopen: null, onclose: null, onerror: null, onmessage: null };
      sockets.push(s);
      return s;
    };
    const a = new WorldpayNexoAdapter({ openSocket, log });
    const ready = a.initialize({ useDirectConnection: true, terminalIp: "10.0.0.5" });
    (sockets[0] as { readyState: number }).readyState = 1;
    sockets[0].onopen!({});
    expect(await ready).toBe(true);
    sockets[0].onclose!({});
    const delays: number[] = [];
    for (let i = 1; i <= 5; i++) {
      delays.push(reconnectDelay(i));
      await vi.advanceTimersByTimeAsync(reconnectDelay(i));
      expect(sockets).toHaveLength(i + 1);
      sockets[i].onerror!(new Error("refused"));
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(delays).toEqual([2000, 4000, 8000, 16000, 30000]);
    expect(log).toHaveBeenCalledWith("[WorldpayNexo] Max reconnect attempts reached");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(6);
    a.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("dispose stops a pending reconnect", async () => {
    vi.useFakeTimers();
    const sockets: SocketLike[] = [];
    const openSocket = () => {
      const s: SocketLike = { readyState: 1, send: vi.fn(), close: vi.fn(), onopen: null, onclose: null, onerror: null, onmessage: null };
      sockets.push(s);
      return s;
    };
    const a = new WorldpayNexoAdapter({ openSocket, log: vi.fn() });
    const ready = a.initialize({ useDirectConnection: true, terminalIp: "10.0.0.5" });
    sockets[0].onopen!({});
    await ready;
    sockets[0].onclose!({});
    a.dispose();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(1);
  });
});
