import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { MailMessage } from "../data/mailbox";
import { EmailsPage } from "./EmailsPage";

const TRACKER = "https://tracker.example/open.gif";
const received: MailMessage = {
  id: "m-1",
  folder: "inbox",
  subject: "Spring offers",
  from_address: "news@supplier.test",
  to_addresses: ["shop@demo.test"],
  html: `<p>Offers</p><img src="${TRACKER}"><table background="${TRACKER}"><tr><td>x</td></tr></table>`,
  created_at: "2026-03-02T10:00:00Z",
  source: "stored",
};

vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: "shop-a" } }) }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "st-1", name: "Sam" } }) }));
vi.mock("../settings/SettingsProvider", () => ({ useSettings: () => ({ settings: {} }) }));
vi.mock("../data/mailbox", () => ({
  listMail: async () => ({ messages: [received] }),
  searchMail: async () => ({ messages: [] }),
  readMail: async (m: unknown) => m,
  getUnreadMailCount: async () => 0,
  notifyMailUnreadChanged: () => undefined,
  getLocalUnreadMailIds: () => new Set(),
  getLocalFlaggedMailIds: () => new Set(),
  setMailSeen: async () => undefined,
  setMailFlagged: async () => undefined,
  moveMail: async () => undefined,
}));
const quoted: string[] = [];
vi.mock("../compose/RepairEmailComposer", () => ({
  RepairEmailComposer: (props: { initial: { html: string } }) => {
    quoted.push(props.initial.html);
    return <div data-testid="mail-composer" />;
  },
}));

const frameHtml = () => (screen.getByTestId("mail-frame") as HTMLIFrameElement).getAttribute("srcdoc") ?? "";

it("fetches nothing from the sender until the reader asks, in the frame and in quotes", async () => {
  render(<EmailsPage />);
  fireEvent.click(await screen.findByText("Spring offers"));
  await screen.findByTestId("mail-frame");
  expect(frameHtml()).not.toContain("tracker.example");
  expect(frameHtml()).toContain("img-src data:;");
  fireEvent.click(screen.getByRole("button", { name: "Reply" }));
  await waitFor(() => expect(quoted).toHaveLength(1));
  expect(quoted[0]).toContain("Offers");
  expect(quoted[0]).not.toContain("tracker.example");

  fireEvent.click(screen.getByRole("button", { name: "Show images" }));
  await waitFor(() => expect(frameHtml()).toContain(`src="${TRACKER}"`));
  expect(frameHtml()).toContain("img-src https: http: data:;");
  expect(screen.queryByRole("button", { name: "Show images" })).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Forward" }));
  await waitFor(() => expect(quoted.at(-1)).toContain(`background="${TRACKER}"`));
});
