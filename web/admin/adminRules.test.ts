import type { AdminShop, AdminUser, AuditRow } from "../data/platformAdmin";
import {
  auditDetails,
  auditEvent,
  backendProjectId,
  brandingPreview,
  brandingRecord,
  defaultBranding,
  fillPlaceholders,
  filterShops,
  filterUsers,
  insertAtCursor,
  mergeBranding,
  newTemplateError,
  placeholdersIn,
  routingLines,
  ROUTING_PURPOSES,
  tabFromSearch,
  templatePreview,
} from "./adminRules";

const defaults = defaultBranding("https://pos.example", "help@pos.example");

describe("the console's address", () => {
  it.each([
    ["", "shops"],
    ["?tab=users", "users"],
    ["?tab=email-templates", "email-templates"],
    ["?tab=Users", "shops"],
    ["?tab=settings", "shops"],
  ])("%s opens %s", (search, tab) => expect(tabFromSearch(search)).toBe(tab));
});

describe("routing lines", () => {
  it("keeps every purpose in order with stored inboxes and flags, and defaults for the rest", () => {
    const lines = routingLines([
      { purpose: "RECEIPT", email_address: "till@pos.example", is_active: false },
      { purpose: "UNKNOWN", email_address: "x@pos.example", is_active: true },
      { purpose: "SALES_INQUIRY", email_address: null, is_active: null },
    ]);
    expect(lines.map((l) => l.purpose)).toEqual(ROUTING_PURPOSES.map((p) => p.purpose));
    expect(lines.find((l) => l.purpose === "RECEIPT")).toMatchObject({
      email_address: "till@pos.example",
      is_active: false,
      label: "Transactional — Receipts",
    });
    expect(lines.find((l) => l.purpose === "SALES_INQUIRY")).toMatchObject({ email_address: "sales@halvorinepos.co", is_active: true });
  });
});

describe("branding", () => {
  it("takes the stored fields over the defaults, and the defaults where the row holds none", () => {
    const merged = mergeBranding({ id: "b1", brand_name: "Fixit", logo_url: null, footer_html: "", powered_by_visible: false }, defaults);
    expect(merged).toMatchObject({
      id: "b1",
      brand_name: "Fixit",
      logo_url: "https://pos.example/icon-192x192.png",
      footer_html: "",
      powered_by_visible: false,
      primary_colour: "#059669",
      support_email: "help@pos.example",
    });
    expect(defaults.footer_html).toContain('href="https://pos.example/dpa"');
    expect(defaults.footer_html).toContain("mailto:help@pos.example");
    expect(brandingRecord({ ...merged, logo_url: "  ", support_phone: "" })).toMatchObject({ logo_url: null, support_phone: null });
  });

  it("shows the brand name when there is no logo, the footer text when there is no footer HTML, and runs nothing", () => {
    const html = brandingPreview({ ...defaults, logo_url: "", footer_html: "", footer_text: "Fix & Co", brand_name: "<b>Fix</b>" });
    expect(html).toContain('<h1 style="margin:0;color:#059669">&lt;b&gt;Fix&lt;/b&gt;</h1>');
    expect(html).toContain("Fix &amp; Co");
    expect(html).toContain("Powered by");
    expect(html).toContain("default-src 'none'");
    const hostile = brandingPreview({
      ...defaults,
      footer_html: '<p onclick="x()">Bye</p><script>alert(1)</script>',
      primary_colour: "red;background:url(x)",
    });
    expect(hostile).not.toMatch(/<script|onclick|url\(x\)/);
    expect(brandingPreview({ ...defaults, powered_by_visible: false })).not.toContain("Powered by");
  });
});

describe("template placeholders", () => {
  it.each([
    ["Hi {{customer_name}}, {{total}} due", "Hi Jamie Lee, £89.00 due"],
    ["{{unknown_thing}} stays", "{{unknown_thing}} stays"],
    ["{{ customer_name }} and {{customer-name}}", "{{ customer_name }} and {{customer-name}}"],
    ["{{shop_name}}{{shop_name}}", "Demo Repair ShopDemo Repair Shop"],
  ])("%s", (body, shown) => expect(fillPlaceholders(body)).toBe(shown));

  it("lists the names a text uses and puts a placeholder where the cursor is", () => {
    expect(placeholdersIn("{{a}} {{b_2}} {{a}} {{ c }}")).toEqual(["a", "b_2"]);
    expect(insertAtCursor("Hello world", 6, 11, "{{name}}")).toEqual({ text: "Hello {{name}}", cursor: 14 });
    expect(insertAtCursor("Hi", 99, 99, "!")).toEqual({ text: "Hi!", cursor: 3 });
  });

  it("previews a body with sample values in the branded layout, without anything that runs", () => {
    const html = templatePreview(
      '<p>Hi {{customer_name}} {{nope}}</p><img src=x onerror="alert(1)"><script>alert(2)</script>',
      defaults,
      "https://pos.example",
      "help@pos.example",
    );
    expect(html).toContain("Hi Jamie Lee {{nope}}");
    expect(html).toContain('src="https://pos.example/icon-192x192.png"');
    expect(html).toContain("max-height:56px");
    expect(html).toContain("Privacy Policy");
    expect(html).not.toMatch(/onerror|<script/);
  });

  it("requires all four fields of a new template", () => {
    expect(newTemplateError({ purpose: "welcome", label: "Welcome", subject: "Hi", body: "<p>x</p>" })).toBeNull();
    expect(newTemplateError({ purpose: "welcome", label: " ", subject: "Hi", body: "<p>x</p>" })).toBe(
      "Purpose, label, subject and body are required.",
    );
  });
});

describe("lists", () => {
  const shop = (name: string, owner: string | null, type: string | null) =>
    ({ id: name, name, display_name: name, owner_email: owner, shop_type: type }) as AdminShop;
  const shops = [shop("Fone Fix", "ann@x.io", null), shop("Bike Hub", "bob@fonefix.io", "retail"), shop("Garage", null, "vehicle_garage")];

  it.each([
    ["", "all", ["Fone Fix", "Bike Hub", "Garage"]],
    ["FONE", "all", ["Fone Fix", "Bike Hub"]],
    ["", "phone_repair", ["Fone Fix"]],
    ["bob", "retail", ["Bike Hub"]],
    ["garage", "retail", []],
  ])("shops matching %j of type %s", (text, type, names) => expect(filterShops(shops, text, type).map((s) => s.name)).toEqual(names));

  it("never lists platform owners and matches e-mail or name", () => {
    const user = (email: string, name: string | null, owner = false) =>
      ({ id: email, email, full_name: name, is_platform_owner: owner }) as AdminUser;
    const users = [user("root@x.io", "Root", true), user("ann@x.io", "Ann Lee"), user("bob@y.io", null)];
    expect(filterUsers(users, "").map((u) => u.email)).toEqual(["ann@x.io", "bob@y.io"]);
    expect(filterUsers(users, "lee").map((u) => u.email)).toEqual(["ann@x.io"]);
    expect(filterUsers(users, "root")).toEqual([]);
  });

  it("describes audit events", () => {
    const row = (r: Partial<AuditRow>) =>
      ({
        log_type: "admin",
        action: null,
        event_type: null,
        admin_email: null,
        user_email: null,
        actor_email: null,
        target_type: null,
        new_value: null,
        ...r,
      }) as AuditRow;
    expect([auditEvent(row({ action: "user_promoted" })), auditEvent(row({ event_type: "login_failed" })), auditEvent(row({}))]).toEqual([
      "user promoted",
      "login failed",
      "Unknown",
    ]);
    expect(auditDetails(row({ admin_email: "a@x.io", target_type: "shop", new_value: { name: "x".repeat(80) } }))).toBe(
      `a@x.io · shop · {"name":"${"x".repeat(41)}`,
    );
    expect(auditDetails(row({}))).toBe("—");
  });

  it.each([
    ["https://abcd1234.hosted.example", "abcd1234"],
    ["http://127.0.0.1:54321", "127"],
    ["not an address", "—"],
  ])("the back-end project of %s is %s", (address, id) => expect(backendProjectId(address)).toBe(id));
});
