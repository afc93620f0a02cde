import {
  applyMailTemplate,
  composeAddresses,
  REQUIRED_FIELDS_MESSAGE,
  ticketPdfBase64,
  ticketPdfFilename,
  ticketPdfLines,
} from "./composeRules";
import { sanitizeComposedHtml } from "./safeCompose";

const repair = {
  id: "r1",
  ticket_number: "TKT-260301-ab10",
  customer_first_name: "Zoë",
  customer_last_name: "<b>O'Neil</b>",
  device_make: "Apple",
  device_model: "iPhone 13",
  colour: "Black",
};
const template = (over: Partial<Parameters<typeof applyMailTemplate>[0]> = {}) => ({
  subject: "",
  body_html: "",
  include_customer: false,
  include_device: false,
  ...over,
});

describe("writing an e-mail", () => {
  it.each([
    [
      "placeholders: escaped in the body, plain in the subject",
      template({ subject: "{{device}} {{ticket}} for {{customer_name}}", body_html: "<p>{{first_name}} / {{last_name}}</p>" }),
      repair,
      "Apple iPhone 13 Black TKT-260301-ab10 for Zoë <b>O'Neil</b>",
      "<p>Zoë / &lt;b&gt;O'Neil&lt;/b&gt;</p>",
    ],
    [
      "the customer option greets first, the device option closes",
      template({ body_html: "<p>Ready.</p>", include_customer: true, include_device: true }),
      repair,
      "",
      "<p>Hi Zoë &lt;b&gt;O'Neil&lt;/b&gt;,</p><p>Ready.</p><p>Apple iPhone 13 Black · Ticket TKT-260301-ab10</p>",
    ],
    [
      "neither is added when the body holds the name and the device already (any case)",
      template({
        body_html: "<p>Dear {{customer_name}}, your APPLE IPHONE 13 BLACK is ready.</p>",
        include_customer: true,
        include_device: true,
      }),
      repair,
      "",
      "<p>Dear Zoë &lt;b&gt;O'Neil&lt;/b&gt;, your APPLE IPHONE 13 BLACK is ready.</p>",
    ],
    [
      "without a repair there is nobody to greet and nothing to close with",
      template({ subject: "Hello {{customer_name}}\nthere", body_html: "<p>Hi</p>", include_customer: true, include_device: true }),
      null,
      "Hello  there",
      "<p>Hi</p>",
    ],
  ])("%s", (_, t, r, subject, html) => {
    expect(applyMailTemplate(t, r)).toEqual({ subject, html });
  });

  it.each([
    [
      { to: "", cc: "", bcc: "", subject: "Hello" },
      { ok: false, error: REQUIRED_FIELDS_MESSAGE },
    ],
    [
      { to: "ann@x.test", cc: "", bcc: "", subject: "  " },
      { ok: false, error: REQUIRED_FIELDS_MESSAGE },
    ],
    [
      { to: "not an address", cc: "", bcc: "", subject: "Hello" },
      { ok: false, error: REQUIRED_FIELDS_MESSAGE },
    ],
    [
      { to: "Ann <ann@x.test>; tom@y.test", cc: "c@x.test, C@x.test", bcc: "", subject: "Your\r\nrepair " },
      { ok: true, value: { to: ["ann@x.test", "tom@y.test"], cc: ["c@x.test"], bcc: [], subject: "Your repair" } },
    ],
  ])("the recipients and subject of %o", (fields, expected) => {
    expect(composeAddresses(fields)).toEqual(expected);
  });

  it("makes the short ticket a one-page PDF with the ticket, customer and device, leaving empty lines out", () => {
    expect(ticketPdfLines({ id: "r2", ticket_number: "TKT-1", device_make: "Nokia" })).toEqual(["Ticket: TKT-1", "Device: Nokia"]);
    expect(ticketPdfFilename({ id: "r2" })).toBe("repair-ticket.pdf");
    expect(ticketPdfFilename(repair)).toBe("TKT-260301-ab10.pdf");
    const pdf = atob(ticketPdfBase64(repair));
    expect(pdf.startsWith("%PDF-")).toBe(true);
    expect(pdf.match(/\/Type \/Page\b/g)).toHaveLength(1);
    for (const text of ["Repair ticket", "Ticket: TKT-260301-ab10", "Device: Apple iPhone 13 Black"]) expect(pdf).toContain(`(${text})`);
  });

  it("cleans hostile HTML out of the editor's output and keeps its formatting", () => {
    const out = sanitizeComposedHtml(
      `<p style="text-align:center"><b>Hi</b> <font face="Georgia" size="5" color="#b91c1c">there</font></p>` +
        `<img src="x" onerror="alert(1)"><img src="data:image/png;base64,iVBORw0KGgo=" style="max-width:100%">` +
        `<a href="javascript:alert(1)">bad</a><a href="https://example.com" target="_blank" onclick="x()">good</a>` +
        `<script>alert(2)</script><iframe src="https://evil.test"></iframe><svg onload="alert(3)"></svg>` +
        `<form action="https://evil.test"><input name="p"></form><p style="background:url(https://evil.test/t.gif)">t</p>` +
        `<div onmouseover="alert(4)" data-x="1">d</div>`,
    );
    for (const bad of [
      "onerror",
      "onclick",
      "onload",
      "onmouseover",
      "javascript:",
      "<script",
      "<iframe",
      "<svg",
      "<form",
      "<input",
      "url(",
      "data-x",
      'src="x"',
      "target=",
    ])
      expect(out).not.toContain(bad);
    for (const kept of [
      '<p style="text-align:center">',
      "<b>Hi</b>",
      'face="Georgia"',
      'color="#b91c1c"',
      'src="data:image/png;base64,',
      'href="https://example.com"',
    ])
      expect(out).toContain(kept);
  });
});
