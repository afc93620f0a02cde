import type { MailMessage } from "../data/mailbox";
import { orderMessages, quotedBody, replyAddresses, replySubject, shopOwnAddresses, storedListWidth, type ReplyKind } from "./mailRules";
import { sanitizeMailHtml } from "./safeMail";

const own = shopOwnAddresses({
  smtp_from_email: "Shop <shop@demo.test>",
  smtp_user: "SHOP@demo.test",
  email_sender_address: "desk@demo.test",
  shop_email: "front@demo.test",
});

const msg = (fields: Partial<MailMessage>): MailMessage => ({
  id: "m1",
  folder: "inbox",
  subject: "",
  from_address: "",
  to_addresses: [],
  created_at: "2026-03-02T10:15:00Z",
  source: "stored",
  ...fields,
});

describe("replies", () => {
  const fromCustomer = msg({
    from_address: "Ann <ann@cust.test>",
    to_addresses: ["shop@demo.test", "bob@cust.test"],
    cc_addresses: ["Desk@Demo.test", "cat@cust.test", "front@demo.test"],
  });
  const shopSent = msg({
    from_address: "shop@demo.test",
    to_addresses: ["ann@cust.test"],
    cc_addresses: ["colleague@demo.test", "ann@cust.test"],
  });
  const withReplyTo = msg({ from_address: "noreply@cust.test", reply_to: "help@cust.test", to_addresses: ["shop@demo.test"] });

  it.each<[string, MailMessage, ReplyKind, string, string]>([
    ["reply goes to the sender", fromCustomer, "reply", "ann@cust.test", ""],
    ["reply prefers reply-to", withReplyTo, "reply", "help@cust.test", ""],
    [
      "reply all: sender, then everyone else but the shop in copy",
      fromCustomer,
      "replyAll",
      "ann@cust.test",
      "bob@cust.test, cat@cust.test",
    ],
    [
      "reply all to the shop's own message: customer, colleague in copy, never the shop",
      shopSent,
      "replyAll",
      "ann@cust.test",
      "colleague@demo.test",
    ],
    ["reply all with reply-to", withReplyTo, "replyAll", "help@cust.test", ""],
    ["forward has no recipients", fromCustomer, "forward", "", ""],
  ])("%s", (_name, message, kind, to, cc) => {
    expect(replyAddresses(message, kind, own)).toEqual({ to, cc });
  });

  it.each<[string | null, ReplyKind, string]>([
    ["Screen quote", "reply", "Re: Screen quote"],
    ["RE: Screen quote", "replyAll", "RE: Screen quote"],
    ["  re:x ", "reply", "re:x"],
    ["Re: Screen quote", "forward", "Fwd: Re: Screen quote"],
    ["FWD: photos", "forward", "FWD: photos"],
    ["", "reply", "Re: (no subject)"],
    [null, "forward", "Fwd: (no subject)"],
  ])("subject %j as %s becomes %j", (subject, kind, expected) => {
    expect(replySubject(subject, kind)).toBe(expected);
  });

  it("quotes hostile mail only after cleaning it, and escapes the sender", () => {
    const hostile = msg({
      from_address: "<img src=x onerror=alert(1)>",
      html: `<p onclick="steal()">Hi</p><script>alert(1)</script><a href="javascript:alert(1)">x</a><a href="https://ok.test">ok</a><img src="x" onerror="alert(2)"><iframe src="https://evil.test"></iframe><form action="https://evil.test"><input name=p></form>`,
    });
    const body = quotedBody(hostile, sanitizeMailHtml(hostile.html));
    const quoted = body.slice(body.indexOf("<blockquote>"));
    for (const bad of ["<script", "onclick", "onerror", "javascript:", "<iframe", "<form", "<input"]) expect(quoted).not.toContain(bad);
    expect(body).toContain('<a href="https://ok.test">ok</a>');
    expect(body).toMatch(
      /^<p><br><\/p><p>On 02 Mar 2026, \d\d:\d\d, &lt;img src=x onerror=alert\(1\)&gt; wrote:<\/p><blockquote><p>Hi<\/p>/,
    );
  });
});

describe("the list", () => {
  it("puts unread inbox mail above newer read mail, newest first within each", () => {
    const list = [
      msg({ id: "new-read", created_at: "2026-03-03T09:00:00Z", unread: false }),
      msg({ id: "old-unread", created_at: "2026-03-01T09:00:00Z", unread: true }),
      msg({ id: "mid-unread", created_at: "2026-03-02T09:00:00Z", unread: true }),
    ];
    expect(orderMessages(list, true).map((m) => m.id)).toEqual(["mid-unread", "old-unread", "new-read"]);
    expect(orderMessages(list, false).map((m) => m.id)).toEqual(["new-read", "mid-unread", "old-unread"]);
  });

  it.each([
    [null, 380],
    ["900", 380],
    ["219", 380],
    ["abc", 380],
    ["220", 220],
    ["500", 500],
  ])("stored width %j starts the list at %i px", (raw, width) => {
    expect(storedListWidth(raw)).toBe(width);
  });
});
