import {
  getLocalUnreadMailIds,
  getStoredMail,
  getUnreadMailCount,
  listMail,
  listMailTemplates,
  recordSentMail,
  saveMailTemplate,
  searchMail,
  setMailSeen,
  type MailMessage,
} from "./mailbox";

let fetchMock: ReturnType<typeof vi.fn>;
const missing = () =>
  new Response(JSON.stringify({ error: "relation shop_mail_messages does not exist", code: "mailbox_table_missing" }), { status: 500 });

beforeEach(() => {
  localStorage.clear();
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe("mailbox with its storage missing on the server", () => {
  beforeEach(() => fetchMock.mockImplementation(async () => missing()));

  it("keeps one template per id, newest first", async () => {
    await saveMailTemplate("s1", { id: "t1", name: "Ready", subject: "a" });
    await saveMailTemplate("s1", { id: "t2", name: "Other" });
    await saveMailTemplate("s1", { id: "t1", name: "Ready v2", subject: "b" });
    const list = await listMailTemplates("s1");
    expect(list.map((t) => [t.id, t.name])).toEqual([
      ["t1", "Ready v2"],
      ["t2", "Other"],
    ]);
  });

  it("keeps sent copies on the device, lists and searches them", async () => {
    const sent = await recordSentMail({
      shopId: "s1",
      subject: "Your repair",
      to_addresses: ["ann@example.com"],
      html: "<p>Screen <b>fixed</b></p>",
      fromAddress: "shop@example.com",
    });
    expect(sent).toMatchObject({ folder: "sent", source: "stored", from_address: "shop@example.com" });
    expect((await listMail("s1", "sent")).messages).toHaveLength(1);
    expect((await listMail("s1", "sent")).notice).toMatch(/^Mailbox storage is not on the server yet/);
    expect((await searchMail("s1", "sent", "  SCREEN fixed ")).messages).toHaveLength(1);
    expect((await searchMail("s1", "sent", "invoice")).messages).toHaveLength(0);
    await expect(getStoredMail("s1", "nope")).rejects.toThrow("That email copy is not on this device.");
    expect(await getUnreadMailCount("s1")).toBe(0);
  });
});

describe("mailbox failures other than missing storage", () => {
  it("passes them on, except for the sent copy and the unread count", async () => {
    fetchMock.mockImplementation(async () => new Response("oops", { status: 502 }));
    await expect(listMail("s1", "inbox")).rejects.toThrow("Mailbox request failed (502)");
    expect(await recordSentMail({ shopId: "s1", subject: "x" })).toBeNull();
    expect(await getUnreadMailCount("s1")).toBe(0);
  });

  it("marks stored messages unread on the device, and tells the server when one is read", async () => {
    const message = { id: "m1", source: "stored", folder: "inbox" } as MailMessage;
    await setMailSeen("s1", message, false);
    expect(getLocalUnreadMailIds("s1")).toEqual(new Set(["m1"]));
    expect(fetchMock).not.toHaveBeenCalled();
    await setMailSeen("s1", message, true);
    expect(getLocalUnreadMailIds("s1")).toEqual(new Set());
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [, init] = fetchMock.mock.calls[0] as [unknown, RequestInit];
    expect(JSON.parse(String(init.body))).toMatchObject({ action: "read", id: "m1" });
  });
});
