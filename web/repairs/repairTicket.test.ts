import { describe, expect, it } from "vitest";
import type { Repair } from "./repairRecord";
import { repairTicketReceiptData, ticketPages, ticketRasterKey, ticketSections } from "./repairTicket";
import { emailSections, fillRepairPlaceholders, fillRepairSubject } from "./repairEmail";

const settings = { shop_name: "Fix It", currency_code: "GBP", thermal_printer_width: "80mm" };
const repair = (over: Partial<Repair> = {}): Repair =>
  ({
    id: "r1",
    shop_id: "s1",
    ticket_number: "TKT-260301-0001",
    created_at: "2026-03-01T10:05:00.000Z",
    customer_first_name: "Jo",
    customer_last_name: "Bloggs",
    device_make: "Apple",
    device_model: "iPhone 13",
    status: "intake",
    staff_member: "Alex Morgan",
    quoted_price: 80,
    deposit_amount: 0,
    amount_paid: 0,
    repair_items: [],
    ...over,
  }) as Repair;

const labels = (r: Repair, paid = 0, batch?: Repair[]) =>
  repairTicketReceiptData(r, ticketSections(settings), { settings, paidOf: () => paid, batchRepairs: batch }).totals!.map((t) => [
    t.label,
    t.value,
  ]);

describe("the repair ticket's receipt", () => {
  it.each([
    [
      "work and an accessory",
      repair({
        repair_items: [
          { name: "Screen", qty: 1, price: 80, item_kind: "repair" },
          { name: "Case", qty: 1, price: 15, item_kind: "accessory" },
        ],
      }),
      0,
      [
        ["Quoted (repair)", "£80.00"],
        ["Accessories", "£15.00"],
        ["Total quoted", "£95.00"],
        ["Final", "£95.00"],
        ["Balance due", "£95.00"],
      ],
    ],
    [
      "a deposit of 20 and nothing else paid",
      repair({ deposit_amount: 20 }),
      20,
      [
        ["Quoted", "£80.00"],
        ["Final", "£80.00"],
        ["Deposit paid", "£20.00"],
        ["Balance due", "£60.00"],
      ],
    ],
    [
      "a deposit of 20 and 50 paid in all",
      repair({ deposit_amount: 20 }),
      50,
      [
        ["Quoted", "£80.00"],
        ["Final", "£80.00"],
        ["Deposit paid", "£20.00"],
        ["Amount paid", "£50.00"],
        ["Balance due", "£30.00"],
      ],
    ],
  ])("with %s", (_, r, paid, totals) => {
    expect(labels(r, paid)).toEqual(totals);
  });

  it("joins three devices: the first ticket with (+2), the device count and one quote block per device", () => {
    const batch = [1, 2, 3].map((i) =>
      repair({
        id: `r${i}`,
        ticket_number: `TKT-260301-000${i}`,
        device_model: `iPhone 1${i}`,
        customer_reported_issue: i === 2 ? "" : `Issue ${i}`,
      }),
    );
    const data = repairTicketReceiptData(batch[0], ticketSections(settings), { settings, paidOf: () => 0, batchRepairs: batch });
    expect(data.ticketNumber).toBe("TKT-260301-0001 (+2)");
    expect(data.deviceMake).toBe("3 devices");
    expect(data.deviceModel).toBe("Apple iPhone 11 · Apple iPhone 12 · Apple iPhone 13");
    expect(data.issue).toContain("--- Device 2: Apple iPhone 12 (TKT-260301-0002) ---\nNo issue reported\nQuoted: £80.00");
    expect(data.issue!.endsWith("TOTAL QUOTED: £240.00")).toBe(true);
    expect(data.barcodeData).toBe("TKT2603010001");
  });

  it("keys its printed image by what the ticket says, so an edited ticket never reprints the old picture", () => {
    const before = repairTicketReceiptData(repair(), ticketSections(settings), { settings });
    const after = repairTicketReceiptData(repair({ device_model: "iPhone 14" }), ticketSections(settings), { settings });
    expect(ticketRasterKey(before)).not.toBe(ticketRasterKey(after));
    expect(ticketRasterKey(before)).toBe(ticketRasterKey(repairTicketReceiptData(repair(), ticketSections(settings), { settings })));
  });

  it("leaves the passcode off by default and off every e-mailed copy", () => {
    const pin = (list: ReturnType<typeof ticketSections>) => list.find((s) => s.type === "pin")!.enabled;
    expect(pin(ticketSections(settings))).toBe(false);
    const turnedOn = ticketSections(settings).map((s) => (s.type === "pin" ? { ...s, enabled: true } : s));
    expect(pin(emailSections(turnedOn))).toBe(false);
  });
});

describe("e-mail placeholders", () => {
  const hostile = '<img src=x onerror="alert(1)">';
  it.each([
    ["{{customer_name}}", { customer_first_name: hostile, customer_last_name: "" }, "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;"],
    ["{{device}}", { device_make: "A&B", device_model: "<b>" }, "A&amp;B &lt;b&gt;"],
    ["{{customer_issue}}", { customer_reported_issue: "Cracked\n<script>x</script>" }, "Cracked<br>&lt;script&gt;x&lt;/script&gt;"],
    ["{{ticket_number}}", { ticket_number: "" }, "—"],
    ["{{due}} = {{grand_total}}", { quoted_price: 45 }, "£45.00 = £45.00"],
    ["{{repair_items_list}}", { repair_items: [{ name: "<i>Glass</i>", qty: 2, price: 5 }] }, "• &lt;i&gt;Glass&lt;/i&gt; x2 — £10.00"],
    ["{{unknown}} stays", {}, "{{unknown}} stays"],
  ])("%s", (template, over, out) => {
    expect(fillRepairPlaceholders(template, repair(over as Partial<Repair>), { settings })).toBe(out);
  });

  it("fills a subject as plain text: the value as typed, never markup", () => {
    expect(fillRepairSubject("Ticket for {{customer_name}}", repair({ customer_first_name: "Ann & <Co>" }), { settings })).toBe(
      "Ticket for Ann & <Co> Bloggs",
    );
  });
});

describe("the printed ticket", () => {
  it("prints each of its texts once and the issue without its journal stamp, on the roll and on paper", () => {
    // Only the columns the ticket prints of a repair.
    const repair = {
      id: "3f2a9c1e-0000-4000-8000-000000000000",
      ticket_number: "TKT-261217-3f2a",
      status: "intake",
      customer_first_name: "Jordan",
      customer_last_name: "Reid",
      device_make: "Apple",
      device_model: "iPhone 13",
      staff_member: "Jordan Reid",
      customer_reported_issue: "[17/12/26 23:03] (Jordan Reid) Cracked screen",
      created_at: "2026-12-17T23:03:00Z",
    } as unknown as Repair;
    const pages = ticketPages(repairTicketReceiptData(repair, ticketSections(null), { settings: null }), "A4");
    for (const html of [pages.thermalHtml, pages.documentHtml]) {
      const text = html.replace(/<style[\s\S]*?<\/style>/g, "").replace(/<[^>]+>/g, "\n");
      expect(text.match(/Customer: Jordan Reid/g)).toHaveLength(1);
      expect(text.match(/Status: Intake/g)).toHaveLength(1);
      expect(text).toContain("Cracked screen");
      expect(text).not.toContain("[17/12/26");
    }
  });
});
