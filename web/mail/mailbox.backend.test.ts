import "fake-indexeddb/auto";
import { sendEmailOrQueue } from "../data/emailSend";
import { getUnreadMailCount, listMail, moveMail, recordSentMail, searchMail, setMailSeen, type MailMessage } from "../data/mailbox";
import { backendFixture, freshDeviceEachTest, seedBackend, signIn } from "../data/testing/backendSession";
import { quotedBody, replyAddresses, replySubject, shopOwnAddresses } from "./mailRules";
import { sanitizeMailHtml } from "./safeMail";

const fixture = backendFixture();
freshDeviceEachTest(fixture.owner);
// The installed program calls the web service by its own address rather than the page's origin.
beforeEach(() => void vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 Halvorine POS"));

describe("the shop mailbox on the back-end", () => {
  it("lists, searches literally, reads, answers and deletes received mail, and keeps the sent copy", async () => {
    const shop = fixture.owner.shopId;
    const tag = crypto.randomUUID().slice(0, 8);
    const ids: Record<"hostile" | "percent" | "plain", string> = {
      hostile: crypto.randomUUID(),
      percent: crypto.randomUUID(),
      plain: crypto.randomUUID(),
    };
    await seedBackend("shop_mail_messages", [
      {
        id: ids.hostile,
        shop_id: shop,
        folder: "inbox",
        subject: `Invoice ${tag}`,
        from_address: "billing@supplier.test",
        to_addresses: ["shop@owner.test"],
        cc_addresses: ["accounts@supplier.test"],
        html: `<p onclick="x()">Pay now</p><script>alert(1)</script><a href="javascript:alert(1)">pay</a>`,
        is_read: false,
      },
      {
        id: ids.percent,
        shop_id: shop,
        folder: "inbox",
        subject: `${tag} 50%_off (today), *all*`,
        from_address: "ads@shop.test",
        html: "<p>sale</p>",
        is_read: false,
      },
      {
        id: ids.plain,
        shop_id: shop,
        folder: "inbox",
        subject: `${tag} 50 pounds off today`,
        from_address: "ads@shop.test",
        html: "<p>x</p>",
        is_read: true,
      },
    ]);

    const inbox = (await listMail(shop, "inbox", 30)).messages.filter((m) => String(m.subject).includes(tag));
    expect(inbox.map((m) => m.id).sort()).toEqual(Object.values(ids).sort());

    // A term full of pattern characters finds only the message that holds it as typed.
    const mine = new Set<string>(Object.values(ids));
    for (const term of [`${tag} 50%_off`, "50%_off (today), *all*", "(today),", "*all*"]) {
      const found = (await searchMail(shop, "inbox", term)).messages.map((m) => m.id).filter((id) => mine.has(id));
      expect(found, term).toEqual([ids.percent]);
    }

    // Reading a message marks it read on the server, for every till.
    const unreadBefore = await getUnreadMailCount(shop);
    const hostile = inbox.find((m) => m.id === ids.hostile)!;
    await setMailSeen(shop, hostile, true);
    expect(await getUnreadMailCount(shop)).toBe(unreadBefore - 1);

    // A reply to all quotes the cleaned body and goes to the sender with the others in copy.
    const own = shopOwnAddresses({ smtp_from_email: "shop@owner.test" });
    const reply = {
      ...replyAddresses(hostile, "replyAll", own),
      subject: replySubject(hostile.subject, "replyAll"),
      html: quotedBody(hostile, sanitizeMailHtml(hostile.html)),
    };
    expect(reply.to).toBe("billing@supplier.test");
    expect(reply.cc).toBe("accounts@supplier.test");
    expect(reply.html).not.toMatch(/script|onclick|javascript:/);
    const sent = await sendEmailOrQueue({
      to: reply.to,
      cc: [reply.cc],
      subject: reply.subject,
      html: reply.html,
      shop_id: shop,
      purpose: "mailbox",
    });
    expect(sent).toEqual({ success: true });
    const copy = (await recordSentMail({
      shopId: shop,
      to_addresses: [reply.to],
      bcc_addresses: ["owner@example.com"],
      subject: reply.subject,
      html: reply.html,
    })) as MailMessage;
    const inSent = (await listMail(shop, "sent", 30)).messages.find((m) => m.id === copy.id);
    // The hidden copy is kept with the sent copy.
    expect(inSent?.bcc_addresses).toEqual(["owner@example.com"]);

    await moveMail(shop, hostile, "trash");
    expect((await listMail(shop, "inbox", 30)).messages.map((m) => m.id)).not.toContain(ids.hostile);
    expect((await listMail(shop, "trash", 30)).messages.map((m) => m.id)).toContain(ids.hostile);
  });

  it("shows no shop's mail to someone outside it", async () => {
    const id = crypto.randomUUID();
    await seedBackend("shop_mail_messages", [{ id, shop_id: fixture.owner.shopId, folder: "inbox", subject: "private" }]);
    await signIn(fixture.stranger);
    await expect(listMail(fixture.owner.shopId, "inbox", 30)).rejects.toThrow();
  });
});
