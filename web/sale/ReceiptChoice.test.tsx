import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { receiptRasterKey } from "../print/rasterCache";
import { prepareReceiptDataForThermalPrint } from "../print/receiptTemplates";
import type { ReceiptData } from "../print/receiptTypes";
import { ENRICH_WAIT_MS, PREFETCH_DELAY_MS, ReceiptChoice, THERMAL_UNLOCK_MS, type PendingReceipt } from "./ReceiptChoice";

const fakes = vi.hoisted(() => ({
  print: vi.fn(),
  kick: vi.fn(),
  reconnect: vi.fn(),
  configured: vi.fn(),
  send: vi.fn(),
  link: vi.fn(),
  prefetch: vi.fn(),
}));
vi.mock("../print/receiptPrinting", () => ({
  printReceiptWithPrefetch: fakes.print,
  kickCashDrawer: fakes.kick,
  reconnectReceiptPrinters: fakes.reconnect,
}));
vi.mock("../print/storedPrinter", () => ({ hasReceiptPrinterConfigured: fakes.configured }));
vi.mock("../data/emailSend", () => ({ sendEmailOrQueue: fakes.send }));
vi.mock("./receiptEmail", () => ({ linkReceiptEmailToCustomer: fakes.link }));
vi.mock("../print/rasterCache", async (original) => ({
  ...(await original<typeof import("../print/rasterCache")>()),
  prefetchReceiptRaster: fakes.prefetch,
}));

const settings = {
  shop_name: "Corner Fix",
  currency_code: "GBP",
  email_sender_name: "",
  email_sender_address: "",
  smtp_from_email: "till@cornerfix.example",
  receipt_email_subject: "Your receipt {{receipt_number}} from {{shop_name}}",
};

function pendingReceipt(over: Partial<PendingReceipt> = {}): PendingReceipt {
  return {
    receiptData: {
      title: "RECEIPT",
      ticketNumber: "RCP-1",
      receiptNumber: "RCP-1",
      items: [{ name: "Case", qty: 1, price: 12, line_total: 12 }],
    },
    receiptNumber: "RCP-1",
    totalLabel: "£12.00",
    kind: "sale",
    defaultEmail: "",
    transactionIds: ["t1"],
    saleTotal: 12,
    drawer: true,
    shopId: "shop-a",
    persisted: Promise.resolve(),
    ...over,
  };
}

function Where() {
  return <span data-testid="where">{useLocation().pathname + useLocation().search}</span>;
}

function show(pending: PendingReceipt) {
  const notify = vi.fn();
  const onFinished = vi.fn();
  render(
    <MemoryRouter initialEntries={["/pos"]}>
      <ReceiptChoice pending={pending} settings={settings} notify={notify} onFinished={onFinished} />
      <Where />
    </MemoryRouter>,
  );
  const texts = () => notify.mock.calls.map((c) => c[0] as string);
  return { notify, onFinished, texts };
}

const press = async (label: string | RegExp) => {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: label }));
  });
};

beforeEach(() => {
  vi.clearAllMocks();
  fakes.kick.mockResolvedValue({ success: true, method: "usb" });
  fakes.reconnect.mockResolvedValue(undefined);
  fakes.configured.mockReturnValue(false);
  fakes.prefetch.mockResolvedValue(undefined);
  fakes.link.mockResolvedValue({ linked: false, customerName: null });
});

describe("the receipt choice", () => {
  it.each([
    ["thermal to USB", "Print thermal", { success: true, method: "usb" }, "Receipt RCP-1 printed to USB."],
    ["thermal via the Windows queue", "Print thermal", { success: true, method: "spooler" }, "Receipt RCP-1 printed via Windows queue."],
    ["A4", /Print A4/, null, "Receipt RCP-1 sent to A4 print."],
  ])("%s: says so, opens the drawer once and hands back to the till", async (_name, button, answer, text) => {
    fakes.print.mockResolvedValue(answer);
    const { onFinished, texts } = show(pendingReceipt());
    await press(button);
    await waitFor(() => expect(onFinished).toHaveBeenCalledTimes(1));
    expect(texts()).toEqual([text]);
    expect(fakes.kick).toHaveBeenCalledTimes(1);
  });

  it("prints A4 as a document in the hidden frame", async () => {
    show(pendingReceipt());
    await press(/Print A4/);
    const frame = document.querySelector("iframe[title=thermal-print]") as HTMLIFrameElement;
    expect(frame).not.toBeNull();
    expect(frame.getAttribute("srcdoc")).toContain("document-print-fit");
    expect(frame.getAttribute("srcdoc")).toContain("size: A4");
  });

  it.each([
    [true, "Printer error: USB open failed", "Sale complete, but print failed: Printer error: USB open failed", true],
    [true, undefined, "Sale complete, but print failed: Reconnect your printer and tap Print receipt.", true],
    [false, undefined, "Sale complete, but print failed: Unknown error", false],
  ])("a failed thermal print (printer configured %s, error %j) keeps the sale open", async (configured, error, text, panel) => {
    fakes.configured.mockReturnValue(configured);
    fakes.print.mockResolvedValue({ success: false, method: "none", error });
    const { onFinished, texts } = show(pendingReceipt());
    await press("Print thermal");
    await waitFor(() => expect(texts()).toEqual([text]));
    expect(onFinished).not.toHaveBeenCalled();
    expect(fakes.kick).not.toHaveBeenCalled();
    expect(!!screen.queryByText("Sale complete — printer not connected")).toBe(panel);
    if (!panel) expect(screen.getByRole("button", { name: "Print thermal" })).toBeEnabled();
  });

  it("the printer panel reconnects, reprints, then finishes", async () => {
    fakes.configured.mockReturnValue(true);
    fakes.print.mockResolvedValueOnce({ success: false, method: "none", error: "off" });
    const first = show(pendingReceipt());
    await press("Print thermal");
    expect(await screen.findByText("Receipt RCP-1 was saved. Plug in your till printer, then tap Print receipt.")).toBeInTheDocument();
    fakes.print.mockResolvedValueOnce({ success: true, method: "usb" });
    await press("Print receipt");
    await waitFor(() => expect(first.onFinished).toHaveBeenCalledTimes(1));
    expect(fakes.reconnect).toHaveBeenCalledTimes(1);
    expect(first.texts().at(-1)).toBe("Receipt printed: RCP-1");
    expect(fakes.kick).toHaveBeenCalledTimes(1);
  });

  it("Open Settings on the printer panel finishes the sale before leaving the till", async () => {
    fakes.configured.mockReturnValue(true);
    fakes.print.mockResolvedValue({ success: false, method: "none", error: "off" });
    const { onFinished } = show(pendingReceipt());
    await press("Print thermal");
    await press("Open Settings");
    expect(onFinished).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("where")).toHaveTextContent("/settings?tab=hardware");
  });

  it.each([
    [{ success: true }, { linked: true, customerName: "Jo Park" }, "Receipt emailed successfully. Linked to Jo Park's profile.", true],
    [{ success: true, queued: true }, { linked: false, customerName: null }, "Receipt email queued.", true],
    [{ success: false, error: "Mailbox full" }, null, "Mailbox full", false],
    [{ success: false }, null, "Failed to send email.", false],
  ])("e-mail answered %j says what happened", async (answer, link, text, done) => {
    fakes.send.mockResolvedValue(answer);
    if (link) fakes.link.mockResolvedValue(link);
    const { onFinished, texts } = show(pendingReceipt({ defaultEmail: "jo@example.com" }));
    await press("Email receipt");
    expect(screen.getByLabelText("Customer email")).toHaveValue("jo@example.com");
    await press("Send email");
    await waitFor(() => expect(texts()).toEqual([text]));
    expect(fakes.send).toHaveBeenCalledWith(
      expect.objectContaining({
        to: "jo@example.com",
        subject: "Your receipt RCP-1 from Corner Fix",
        shop_id: "shop-a",
        from_name: "Corner Fix",
        from_address: "till@cornerfix.example",
        purpose: "receipt",
      }),
    );
    expect(fakes.send.mock.calls[0][0].html).toContain("Case");
    expect(fakes.link).toHaveBeenCalledTimes(done ? 1 : 0);
    if (done) expect(fakes.link).toHaveBeenCalledWith("shop-a", "jo@example.com", ["t1"]);
    expect(onFinished).toHaveBeenCalledTimes(done ? 1 : 0);
  });

  it("asks for an address before sending", async () => {
    const { texts } = show(pendingReceipt());
    await press("Email receipt");
    await press("Send email");
    expect(texts()).toEqual(["Enter an email address."]);
    expect(fakes.send).not.toHaveBeenCalled();
  });

  it.each([["No receipt"], ["Cancel / close"], ["Close"]])("%s opens the drawer once and runs a refund's own dismiss", async (button) => {
    const dismiss = vi.fn();
    const { onFinished } = show(pendingReceipt({ kind: "refund", dismiss }));
    expect(screen.getByText("Refund complete")).toBeInTheDocument();
    await press(button);
    await waitFor(() => expect(onFinished).toHaveBeenCalledTimes(1));
    expect(dismiss).toHaveBeenCalledTimes(1);
    expect(fakes.kick).toHaveBeenCalledTimes(1);
  });

  it("leaves the drawer shut when the sale does not open it", async () => {
    const { onFinished } = show(pendingReceipt({ drawer: false }));
    await press("No receipt");
    await waitFor(() => expect(onFinished).toHaveBeenCalled());
    expect(fakes.kick).not.toHaveBeenCalled();
  });

  it("waits for the sale's local writes, runs one action at a time and unlocks after 60 s without an answer", async () => {
    vi.useFakeTimers();
    try {
      let saved!: () => void;
      const persisted = new Promise<void>((ok) => (saved = ok));
      fakes.print.mockReturnValue(new Promise(() => undefined));
      show(pendingReceipt({ persisted }));
      await press("Print thermal");
      expect(screen.getByText("Please wait — one print at a time")).toBeInTheDocument();
      expect(screen.getByRole("button", { name: /Print A4/ })).toBeDisabled();
      await act(async () => vi.advanceTimersByTimeAsync(1000));
      expect(fakes.print).not.toHaveBeenCalled();
      await act(async () => saved());
      await act(async () => vi.advanceTimersByTimeAsync(10));
      expect(fakes.print).toHaveBeenCalledTimes(1);
      await act(async () => vi.advanceTimersByTimeAsync(THERMAL_UNLOCK_MS));
      expect(screen.getByRole("button", { name: "Print thermal" })).toBeEnabled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("draws the receipt ahead once, with the promo block that arrives after it opened, and prints that image", async () => {
    let enriched!: (d: ReceiptData) => void;
    const enrich = vi.fn((d: ReceiptData) => new Promise<ReceiptData>((ok) => (enriched = (e) => ok({ ...d, ...e }))));
    fakes.print.mockResolvedValue({ success: true, method: "usb" });
    show(pendingReceipt({ enrich }));
    await act(async () => new Promise((r) => setTimeout(r, PREFETCH_DELAY_MS + 50)));
    expect(fakes.prefetch).not.toHaveBeenCalled();
    await act(async () => enriched({ title: "RECEIPT", promoCodeData: { code: "NEXT10" }, promoLayoutPosition: "after_totals" }));
    await waitFor(() => expect(fakes.prefetch).toHaveBeenCalledTimes(1));
    await press("Print thermal");
    await waitFor(() => expect(fakes.print).toHaveBeenCalled());
    expect(fakes.print.mock.calls[0][0]).toBe("pos-RCP-1");
    const [key, printed, , shop] = fakes.print.mock.calls[0];
    expect(printed.promoCodeData).toEqual({ code: "NEXT10" });
    // The image rendered ahead is the one the print looks up, and it was drawn once.
    expect(fakes.prefetch).toHaveBeenCalledTimes(1);
    expect(fakes.prefetch.mock.calls[0][0]).toBe(receiptRasterKey(key, prepareReceiptDataForThermalPrint(printed, shop)));
    expect(enrich).toHaveBeenCalledTimes(1);
  });

  it("draws nothing before the sale is written, and draws without a promo that never comes", async () => {
    vi.useFakeTimers();
    try {
      let saved!: () => void;
      const persisted = new Promise<void>((ok) => (saved = ok));
      show(pendingReceipt({ persisted, enrich: () => new Promise(() => undefined) }));
      await act(async () => vi.advanceTimersByTimeAsync(2_000));
      expect(fakes.prefetch).not.toHaveBeenCalled();
      await act(async () => saved());
      await act(async () => vi.advanceTimersByTimeAsync(ENRICH_WAIT_MS - 100));
      expect(fakes.prefetch).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTimeAsync(200));
      expect(fakes.prefetch).toHaveBeenCalledTimes(1);
      expect(fakes.prefetch.mock.calls[0][1].promoCodeData).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });
});
