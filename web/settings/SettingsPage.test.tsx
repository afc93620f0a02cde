import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router-dom";
// A test-file set-up (beforeEach/afterEach), not a React hook.
import { useFakeBackend as withFakeBackend } from "../data/testing/fakeBackend";
import { db } from "../data/testing/storage";
import { buildTestReceiptData } from "../print/receiptTemplates";
import type { ReceiptShopSettings } from "../print/receiptTypes";
import { SettingsPage } from "./SettingsPage";
import { SettingsProvider, useSettings } from "./SettingsProvider";

// Waits are safety nets on a shared machine; each one ends as soon as the page shows the result.
configure({ asyncUtilTimeout: 10_000 });

const SHOP = "shop-1";
const auth = vi.hoisted(() => ({ isOwner: false }));
vi.mock("../auth/AuthContext", () => ({
  useAuth: () => ({ activeShop: { id: "shop-1", name: "Shop", shop_type: null }, isOwner: auth.isOwner, user: { id: "u1" } }),
}));
const smtpTest = vi.hoisted(() => vi.fn(async (_input: { pass: string }) => ({ ok: true })));
vi.mock("../data/webService", async (original) => ({ ...(await original<object>()), postTestSmtpApi: smtpTest }));
vi.mock("../auth/currentStaff", () => ({ useCurrentStaff: () => ({ staff: { id: "st1", name: "Dee", role: "director" } }) }));

const state = withFakeBackend((fake) => {
  fake.table("shops").seed("shops", [{ id: SHOP, name: "Shop" }]);
  fake
    .table("shop_settings", { unique: [["shop_id"]] })
    .seed("shop_settings", [{ id: "set-1", shop_id: SHOP, shop_name: "Shop", shop_address: "Old Road" }]);
});

let receiptAddress = "";
function ReceiptProbe() {
  const { settings } = useSettings();
  receiptAddress = settings ? String(buildTestReceiptData(settings as ReceiptShopSettings).shopAddress ?? "") : "";
  return null;
}

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.search}</output>;
}

function renderPage(search = "") {
  return render(
    <MemoryRouter initialEntries={[`/settings${search}`]}>
      <SettingsProvider>
        <ReceiptProbe />
        <SettingsPage />
        <Where />
      </SettingsProvider>
    </MemoryRouter>,
  );
}

// Generous time-outs are safety nets only: each step waits for what the page shows.
describe("the settings page", () => {
  it("edits the shop's address, saves it, shows it on the next receipt and after a reload", { timeout: 120_000 }, async () => {
    const first = renderPage();
    const address = await screen.findByLabelText("Shop Address");
    await waitFor(() => expect(address).toHaveValue("Old Road"));
    fireEvent.change(screen.getByLabelText("Shop Name"), { target: { value: "Fix It Ltd" } });
    fireEvent.change(address, { target: { value: "1 New Street\nTown" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    expect(await screen.findByText("Shop settings saved.")).toBeInTheDocument();
    expect(state.fake.row("shop_settings", "set-1")).toMatchObject({ shop_name: "Fix It Ltd", shop_address: "1 New Street\nTown" });
    expect(state.fake.row("shops", SHOP)?.name).toBe("Fix It Ltd");
    await waitFor(() => expect(receiptAddress).toBe("1 New Street\nTown"));
    first.unmount();

    localStorage.clear();
    renderPage();
    await waitFor(() => expect(screen.getByLabelText("Shop Address")).toHaveValue("1 New Street\nTown"));
    expect(screen.getByLabelText("Shop Name")).toHaveValue("Fix It Ltd");
  });

  it("search finds a key by its label and opens its tab and section", { timeout: 120_000 }, async () => {
    renderPage("?tab=hardware");
    expect(await screen.findByRole("tab", { name: "Hardware", selected: true })).toBeInTheDocument();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search settings" }), { target: { value: "refund pin" } });
    const options = within(screen.getByRole("listbox", { name: "Matching settings" })).getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["Return reasons & refund PIN Shop"]);
    fireEvent.click(screen.getByRole("button", { name: /Return reasons & refund PIN/ }));
    expect(await screen.findByRole("tab", { name: "Shop", selected: true })).toBeInTheDocument();
    expect(screen.getByTestId("where").textContent).toBe("?tab=shop&section=settings-shop-returns");
    expect(screen.getByRole("searchbox", { name: "Search settings" })).toHaveValue("");
    fireEvent.change(screen.getByRole("searchbox", { name: "Search settings" }), { target: { value: "qwerty" } });
    expect(screen.getByText("No matching settings")).toBeInTheDocument();
  });

  it("the side list scrolls to its section each time it is chosen, the same one again too", { timeout: 120_000 }, async () => {
    const scrolled: string[] = [];
    const scroll = vi.fn(function (this: Element) {
      scrolled.push(this.id);
    });
    Element.prototype.scrollIntoView = scroll;
    try {
      renderPage("?tab=shop");
      const side = await screen.findByRole("complementary", { name: "Sections" });
      for (let i = 1; i <= 2; i++) {
        fireEvent.click(within(side).getByRole("button", { name: "VAT / tax & currency" }));
        await waitFor(() => expect(scrolled).toEqual(Array(i).fill("settings-shop-vat")));
      }
    } finally {
      delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
    }
  });

  it("keeps the mail server password write-only: shown as set, sent only when typed, kept nowhere", { timeout: 120_000 }, async () => {
    state.fake.seed("shop_settings", [
      {
        id: "set-1",
        shop_id: SHOP,
        shop_name: "Shop",
        smtp_enabled: true,
        smtp_host: "mail.test",
        smtp_port: 587,
        smtp_user: "me@shop.test",
        smtp_from_email: "me@shop.test",
        smtp_pass_set: true,
      },
    ]);
    renderPage("?tab=documents");
    const password = await screen.findByLabelText("Password");
    await waitFor(() => expect(password).toHaveAttribute("placeholder", "Saved — enter only to change"));
    expect(password).toHaveValue("");
    const posts = () => state.fake.requests.filter((r) => r.table === "shop_settings" && r.method === "POST");

    fireEvent.click(screen.getByRole("button", { name: "Save Templates" }));
    expect(await screen.findByText("Shop settings saved.")).toBeInTheDocument();
    expect(smtpTest).toHaveBeenLastCalledWith(expect.objectContaining({ pass: "" }));
    expect(posts().at(-1)?.body).not.toHaveProperty("smtp_pass");

    fireEvent.change(password, { target: { value: "new-s3cret" } });
    fireEvent.click(await screen.findByRole("button", { name: "Save Templates" }));
    await waitFor(() => expect(posts().at(-1)?.body).toMatchObject({ smtp_pass: "new-s3cret" }));
    await waitFor(() => expect(screen.getByLabelText("Password")).toHaveValue(""));
    expect(JSON.stringify(await db.shopSettings.toArray())).not.toContain("new-s3cret");
    expect(JSON.stringify({ ...localStorage })).not.toContain("new-s3cret");
  });

  it("the platform owner sees only the Account tab, without a tab bar", { timeout: 120_000 }, async () => {
    auth.isOwner = true;
    try {
      renderPage("?tab=shop");
      expect(await screen.findByRole("region", { name: "System Info" })).toBeInTheDocument();
      expect(screen.queryByRole("tablist")).toBeNull();
    } finally {
      auth.isOwner = false;
    }
  });
});
