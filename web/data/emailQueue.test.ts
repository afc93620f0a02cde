import "fake-indexeddb/auto";
import { db } from "./db";
import { flushEmailQueue, queueEmailForSend } from "./emailQueue";
import { queuedContactMessages, retryQueuedContactMessages, sendEmailOrQueue, submitContactForm } from "./emailSend";
import { postTestSmtpApi } from "./webService";

const email = {
  to: "a@example.com",
  cc: ["c@example.com"],
  bcc: "b@example.com",
  subject: "Ticket",
  html: "<p>hi</p>",
  shop_id: "s1",
  attachments: [{ filename: "t.pdf", content: "AAAA" }],
};

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

beforeEach(async () => {
  await db.emailQueue.clear();
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("sendEmailOrQueue", () => {
  it("offline: queues without a request, keeping copies and attachments", async () => {
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    expect(await sendEmailOrQueue(email)).toEqual({ success: true, queued: true, message: "Email queued. Will send when online." });
    onLine.mockRestore();
    expect(fetchMock).not.toHaveBeenCalled();
    const [row] = await db.emailQueue.toArray();
    expect(row).toMatchObject({
      to: email.to,
      cc: email.cc,
      bcc: email.bcc,
      attachments: email.attachments,
      purpose: "generic",
      attempts: 0,
    });

    fetchMock.mockImplementation(async () => answer(200, { id: "m1" }));
    await Promise.all([flushEmailQueue(), flushEmailQueue()]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const sent = JSON.parse(fetchMock.mock.calls[0][1].body);
    expect(sent).toMatchObject({ cc: email.cc, bcc: email.bcc, attachments: email.attachments, shopId: "s1" });
    expect((await db.emailQueue.get(row.id))?.sent_at).toBeTruthy();
  });

  it.each([
    [500, { error: { message: "Quota" } }, { success: false, error: "Quota" }, 0],
    [503, {}, { success: true, queued: true, message: "Email queued. Will send when online." }, 1],
    [404, {}, { success: true, queued: true, message: "Email queued. Will send when online." }, 1],
  ])("answer %i", async (status, body, result, queued) => {
    fetchMock.mockResolvedValue(answer(status, body));
    expect(await sendEmailOrQueue(email)).toEqual(result);
    expect(await db.emailQueue.count()).toBe(queued);
  });

  it("keeps an e-mail queued when a page that is not the mail service answers 200", async () => {
    fetchMock.mockResolvedValue(
      new Response("<!doctype html><title>Sign in</title>", { status: 200, headers: { "Content-Type": "text/html" } }),
    );
    expect(await sendEmailOrQueue(email)).toEqual({ success: true, queued: true, message: "Email queued. Will send when online." });
    expect(await db.emailQueue.count()).toBe(1);
  });

  it("stops retrying an e-mail after five failures and keeps its last error", async () => {
    await queueEmailForSend(email);
    fetchMock.mockImplementation(async () => answer(500, { error: "down" }));
    for (let i = 0; i < 7; i++) await flushEmailQueue();
    expect(fetchMock).toHaveBeenCalledTimes(5);
    expect((await db.emailQueue.toArray())[0]).toMatchObject({ attempts: 5, error: "down", sent_at: null });
  });
});

describe("postTestSmtpApi", () => {
  const input = { shop_id: "s1", host: "mail", port: 465, user: "u", pass: "p", secure: true };
  it.each([
    [
      { type: "opaqueredirect", status: 0, ok: false } as Response,
      "Server redirected the request (auth middleware). Deploy the latest API fix or sign in again.",
    ],
    [answer(401, {}), "Session expired — sign out and sign in again, then retry."],
    [answer(200, { verified: false, error: "Bad login" }), "Bad login"],
    [answer(500, {}), "Connection failed (500)"],
  ])("reports %#", async (response, error) => {
    fetchMock.mockResolvedValue(response);
    expect(await postTestSmtpApi(input)).toEqual({ ok: false, error });
    expect(fetchMock.mock.calls[0][1].redirect).toBe("manual");
  });
});

describe("submitContactForm", () => {
  const form = { name: "Ann", email: "ann@example.com", category: "Sales", subject: "Price\r\nBcc: x@example.com", message: "a\nb" };
  const posted = () => fetchMock.mock.calls.map((c) => [String(c[0]).replace(/^.*(?=\/api\/)/, ""), JSON.parse(c[1].body).subject]);

  beforeEach(() => localStorage.clear());

  it("sends a one-line subject, and reports a refusal without queuing it", async () => {
    fetchMock.mockResolvedValueOnce(answer(200, { message: "Thanks" })).mockResolvedValueOnce(answer(400, { error: "Bad address" }));
    expect(await submitContactForm(form)).toEqual({ success: true, message: "Thanks" });
    expect(await submitContactForm(form)).toEqual({ success: false, error: "Bad address" });
    expect(posted()).toEqual([
      ["/api/contact", "Price Bcc: x@example.com"],
      ["/api/contact", "Price Bcc: x@example.com"],
    ]);
    expect(queuedContactMessages()).toBe(0);
  });

  it.each([
    ["missing", () => fetchMock.mockResolvedValue(answer(404, {}))],
    ["unavailable", () => fetchMock.mockResolvedValue(answer(503, {}))],
    ["unreachable", () => fetchMock.mockRejectedValue(new TypeError("Failed to fetch"))],
    [
      "answered by a page",
      () => fetchMock.mockResolvedValue(new Response("<html></html>", { status: 200, headers: { "Content-Type": "text/html" } })),
    ],
  ])("queues the message when the service is %s and retries it through the contact path", async (_, fail) => {
    fail();
    expect(await submitContactForm(form)).toEqual({ success: true, queued: true, message: "Message queued. Will send when online." });
    expect(await retryQueuedContactMessages()).toBe(1);
    expect(await db.emailQueue.count()).toBe(0); // never the signed-in mail queue
    fetchMock.mockReset();
    fetchMock.mockResolvedValue(answer(200, {}));
    expect(await retryQueuedContactMessages()).toBe(0);
    expect(posted()).toEqual([["/api/contact", "Price Bcc: x@example.com"]]);
    expect(queuedContactMessages()).toBe(0);
  });
});
