import "fake-indexeddb/auto";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { db } from "../data/testing/storage";
import { listsSettled } from "../shared/testing/settled";
import { RepairEmailComposer } from "./RepairEmailComposer";

configure({ asyncUtilTimeout: 20_000 });

const template = {
  id: "t1",
  name: "Ready",
  subject: "{{device}} is ready",
  body_html: "<p>Your {{device}} is ready.</p>",
  include_customer: true,
  include_device: true,
};

vi.mock("../data/mailbox", async (original) => ({
  ...(await original<typeof import("../data/mailbox")>()),
  listMailTemplates: vi.fn(async () => [template]),
  recordSentMail: vi.fn(async () => null),
  saveDraftMail: vi.fn(async () => ({})),
}));

const repair = {
  id: "r1",
  ticket_number: "TKT-1",
  customer_first_name: "Ann",
  customer_last_name: "Carter",
  device_make: "Apple",
  device_model: "iPhone 13",
  email: "ann@x.test",
};

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await db.open();
  await db.emailQueue.clear();
});
afterEach(() => vi.restoreAllMocks());

function mount(initialHtml?: string) {
  const logToRepair = vi.fn(async () => ({ ok: true as const, value: undefined }));
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(
    <RepairEmailComposer
      target={{ shopId: "s1", fromName: "Shop", fromAddress: "shop@x.test", staff: { id: "st1", name: "Jo" }, repair, logToRepair }}
      initial={initialHtml === undefined ? undefined : { html: initialHtml }}
      onClose={onClose}
      onSaved={onSaved}
    />,
  );
  return { composer: screen.getByTestId("mail-composer"), logToRepair, onSaved, onClose };
}

describe("the composer", () => {
  it("needs a recipient and a subject, then queues the e-mail offline with its copies, files and ticket, cleaned", async () => {
    const { composer, logToRepair, onSaved, onClose } = mount();
    const field = (name: string) => within(composer).getByLabelText(name);
    expect(screen.getByRole("dialog", { name: "Email customer" })).toBeInTheDocument();
    expect(field("To")).toHaveValue("ann@x.test");
    expect(field("Subject")).toHaveValue("Repair TKT-1");
    fireEvent.change(field("Subject"), { target: { value: " " } });
    fireEvent.click(within(composer).getByRole("button", { name: "Send" }));
    expect(await within(composer).findByRole("alert")).toHaveTextContent("Add an email address and a subject.");

    await within(composer).findByRole("option", { name: "Ready" });
    fireEvent.change(within(composer).getByLabelText("Quick template"), { target: { value: "t1" } });
    expect(field("Subject")).toHaveValue("Apple iPhone 13 is ready");
    const body = within(composer).getByRole("textbox", { name: "Message" });
    await waitFor(() => expect(body.innerHTML).toBe("<p>Hi Ann Carter,</p><p>Your Apple iPhone 13 is ready.</p>"));
    // A hostile paste lands in the editor; it never leaves in the message.
    body.innerHTML += '<img src="x" onerror="alert(1)"><a href="javascript:alert(2)">link</a>';
    fireEvent.input(body);
    fireEvent.change(field("Cc"), { target: { value: "tom@x.test" } });
    const file = new File(["hello"], "notes.txt", { type: "text/plain" });
    fireEvent.change(within(composer).getByTestId("compose-files"), { target: { files: [file] } });
    await within(composer).findByText("notes.txt");
    fireEvent.click(within(composer).getByLabelText("Attach repair ticket PDF"));
    fireEvent.click(within(composer).getByRole("button", { name: "Send" }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const [queued] = await db.emailQueue.toArray();
    expect(queued).toMatchObject({
      to: "ann@x.test",
      cc: ["tom@x.test"],
      subject: "Apple iPhone 13 is ready",
      purpose: "repair_notification",
    });
    expect(queued.bcc).toBeNull();
    expect(queued.html).not.toMatch(/onerror|javascript:/);
    expect(queued.attachments).toEqual([
      { filename: "notes.txt", content: btoa("hello"), contentType: "text/plain" },
      { filename: "TKT-1.pdf", content: expect.stringMatching(/^JVBERi0/), contentType: "application/pdf" },
    ]);
    expect(logToRepair).toHaveBeenCalledWith({ to: "ann@x.test", subject: "Apple iPhone 13 is ready", html: queued.html });
    expect(onSaved).toHaveBeenCalledWith({ tone: "info", message: "Email queued with 2 attachments. Will send when online." });
  });

  it("never parses a hostile start text live in the editor", async () => {
    const { composer } = mount('<p>On Monday, someone wrote:</p><blockquote><img src="x" onerror="window.__owned=1">q</blockquote>');
    await listsSettled();
    const body = within(composer).getByRole("textbox", { name: "Message" });
    expect(body.innerHTML).toContain("<blockquote>");
    expect(body.innerHTML).not.toContain("onerror");
  });
});
