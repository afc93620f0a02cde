// The console's rules, without React: tabs, labels, the routing table, e-mail branding and its
// defaults, template placeholders and the documents the previews show, audit texts and list filters.
import DOMPurify from "dompurify";
import type { AdminShop, AdminUser, AuditRow, BrandingRow, RoutingRow, TemplateRow } from "../data/platformAdmin";
import { escapeHtml } from "../print/receiptHtml";

export const ADMIN_TABS = [
  { key: "shops", label: "Shops" },
  { key: "users", label: "Users" },
  { key: "audit", label: "Audit Log" },
  { key: "platform", label: "Platform" },
  { key: "email", label: "Email Branding" },
  { key: "email-routing", label: "Email Routing" },
  { key: "email-templates", label: "Email Templates" },
] as const;

export type AdminTab = (typeof ADMIN_TABS)[number]["key"];

/** The tab an address names; anything else opens the shops. */
export function tabFromSearch(search: string): AdminTab {
  const wanted = new URLSearchParams(search).get("tab");
  return ADMIN_TABS.find((t) => t.key === wanted)?.key ?? "shops";
}

export const BUSINESS_TYPES = [
  { value: "phone_repair", label: "Phone Repair" },
  { value: "electronics_repair", label: "Electronics Repair" },
  { value: "computer_repair", label: "Computer Repair" },
  { value: "retail", label: "Retail / E-commerce" },
  { value: "general", label: "General Business" },
  { value: "vehicle_garage", label: "Vehicle Garage" },
  { value: "custom", label: "Custom / Other" },
] as const;

export function businessTypeOf(shopType: string | null | undefined): string {
  return shopType || "phone_repair";
}

export function businessTypeLabel(shopType: string | null | undefined): string {
  const type = businessTypeOf(shopType);
  return BUSINESS_TYPES.find((t) => t.value === type)?.label ?? type;
}

/** The platform's own inboxes, one of which handles each kind of automated e-mail. */
export const PLATFORM_INBOXES = [
  "no-reply@halvorinepos.co",
  "receipts@halvorinepos.co",
  "notifications@halvorinepos.co",
  "security@halvorinepos.co",
  "support@halvorinepos.co",
  "legal@halvorinepos.co",
  "sales@halvorinepos.co",
] as const;

export const ROUTING_PURPOSES = [
  {
    purpose: "AUTH_SIGNUP",
    label: "Authentication — Sign Up",
    description: "Sent when a new user signs up",
    inbox: "no-reply@halvorinepos.co",
  },
  {
    purpose: "AUTH_MAGICLINK",
    label: "Authentication — Magic Link",
    description: "Sent for passwordless sign-in",
    inbox: "no-reply@halvorinepos.co",
  },
  {
    purpose: "AUTH_RECOVERY",
    label: "Authentication — Password Reset",
    description: "Sent for password reset requests",
    inbox: "no-reply@halvorinepos.co",
  },
  {
    purpose: "AUTH_EMAIL_CHANGE",
    label: "Authentication — Email Change",
    description: "Sent when a user changes their email",
    inbox: "no-reply@halvorinepos.co",
  },
  {
    purpose: "RECEIPT",
    label: "Transactional — Receipts",
    description: "Sent for POS receipts and invoices",
    inbox: "receipts@halvorinepos.co",
  },
  {
    purpose: "REPAIR_READY",
    label: "Transactional — Repair Ready",
    description: "Sent when a repair is ready for collection",
    inbox: "receipts@halvorinepos.co",
  },
  {
    purpose: "PARTS_TO_ORDER",
    label: "Internal — Parts to order",
    description: "Internal notify when parts need ordering",
    inbox: "notifications@halvorinepos.co",
  },
  {
    purpose: "SYSTEM_NOTIFICATION",
    label: "System — Notifications",
    description: "General system notifications",
    inbox: "notifications@halvorinepos.co",
  },
  {
    purpose: "STAFF_DIARY",
    label: "Staff — Diary notifications",
    description: "Internal leave requests and diary updates (never customer-facing)",
    inbox: "notifications@halvorinepos.co",
  },
  {
    purpose: "SECURITY_ALERT",
    label: "System — Security Alerts",
    description: "Security-related alerts and warnings",
    inbox: "security@halvorinepos.co",
  },
  {
    purpose: "CONTACT_FORM",
    label: "Contact Form Submissions",
    description: "Messages submitted via the contact form",
    inbox: "support@halvorinepos.co",
  },
  { purpose: "ABUSE_REPORT", label: "Abuse Reports", description: "Abuse and misuse reports", inbox: "legal@halvorinepos.co" },
  { purpose: "DMCA_REPORT", label: "DMCA Reports", description: "Copyright / DMCA takedown requests", inbox: "legal@halvorinepos.co" },
  { purpose: "SALES_INQUIRY", label: "Sales Inquiries", description: "Sales and pricing enquiries", inbox: "sales@halvorinepos.co" },
] as const;

export interface RouteLine {
  purpose: string;
  label: string;
  description: string;
  email_address: string;
  is_active: boolean;
}

/** One line per purpose, in the table's order: the stored inbox and flag, else the purpose's defaults. */
export function routingLines(stored: Pick<RoutingRow, "purpose" | "email_address" | "is_active">[]): RouteLine[] {
  return ROUTING_PURPOSES.map((p) => {
    const row = stored.find((r) => r.purpose === p.purpose);
    return {
      purpose: p.purpose,
      label: p.label,
      description: p.description,
      email_address: row?.email_address || p.inbox,
      is_active: row?.is_active ?? true,
    };
  });
}

export type Branding = Required<
  Pick<
    BrandingRow,
    | "brand_name"
    | "logo_url"
    | "primary_colour"
    | "footer_html"
    | "footer_text"
    | "powered_by_visible"
    | "support_email"
    | "support_phone"
    | "support_url"
  >
> & { id?: string };

const DEFAULT_COLOUR = "#059669";

/** The footer every e-mail carries until the platform stores its own. */
function defaultFooterHtml(base: string, supportEmail: string, colour = DEFAULT_COLOUR): string {
  const link = (href: string, text: string) => `<a href="${escapeHtml(href)}" style="color:${escapeHtml(colour)}">${text}</a>`;
  return (
    `<div style="text-align:center;font-size:12px;color:#6b7280;border-top:1px solid #e5e7eb;padding-top:16px;margin-top:24px">` +
    `<p style="margin:0 0 4px"><strong>Halvo POS</strong></p>` +
    `<p style="margin:0 0 8px">a product of Halvorine · Halvo POS</p>` +
    `<p style="margin:0 0 8px">${link(`${base}/privacy-policy`, "Privacy Policy")} · ${link(`${base}/terms-of-service`, "Terms of Service")} · ${link(`${base}/dpa`, "DPA")}</p>` +
    `<p style="margin:0">Questions? ${link(`mailto:${supportEmail}`, escapeHtml(supportEmail))}</p>` +
    `</div>`
  );
}

export function defaultBranding(productUrl: string, supportEmail: string): Branding {
  return {
    brand_name: "Halvorine POS",
    logo_url: `${productUrl}/icon-192x192.png`,
    primary_colour: DEFAULT_COLOUR,
    footer_html: defaultFooterHtml(productUrl, supportEmail),
    footer_text: `Halvo POS · ${supportEmail}`,
    powered_by_visible: true,
    support_email: supportEmail,
    support_phone: null,
    support_url: productUrl,
  };
}

/** The stored branding over the defaults: a field the row leaves out (or holds none for) takes the default. */
export function mergeBranding(stored: Partial<BrandingRow> | null, defaults: Branding): Branding {
  const merged: Branding = { ...defaults };
  if (!stored) return merged;
  for (const key of Object.keys(defaults) as (keyof Branding)[]) {
    const value = stored[key];
    if (value !== null && value !== undefined) (merged as Record<string, unknown>)[key] = value;
  }
  if (stored.id) merged.id = stored.id;
  return merged;
}

/** The record the branding form stores: an empty logo is kept as none. */
export function brandingRecord(form: Branding): Branding {
  return { ...form, logo_url: form.logo_url?.trim() ? form.logo_url.trim() : null, support_phone: form.support_phone?.trim() || null };
}

const SAMPLE_VALUES: Record<string, string> = {
  app_name: "Halvorine POS",
  link: "https://halvorinepos.co/login",
  user_email: "jamie.lee@example.com",
  new_email: "jamie.new@example.com",
  shop_name: "Demo Repair Shop",
  customer_name: "Jamie Lee",
  repair_reference: "R-260314-0042",
  total: "£89.00",
  owner_name: "Alex Morgan",
};

const PLACEHOLDER = /\{\{([A-Za-z0-9_]+)\}\}/g;

/** Each placeholder with a sample value is replaced by it; any other is left as it stands. */
export function fillPlaceholders(body: string, samples: Record<string, string> = SAMPLE_VALUES): string {
  return body.replace(PLACEHOLDER, (whole, name: string) => (Object.prototype.hasOwnProperty.call(samples, name) ? samples[name] : whole));
}

/** The placeholder names a text uses, once each, in order. */
export function placeholdersIn(text: string): string[] {
  return [...new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]))];
}

export function templateVariables(t: Pick<TemplateRow, "variables">): string[] {
  return Array.isArray(t.variables) ? t.variables.filter((v): v is string => typeof v === "string") : [];
}

/** Every variable any template uses, once each, in first-seen order. */
export function allVariables(templates: Pick<TemplateRow, "variables">[]): string[] {
  return [...new Set(templates.flatMap(templateVariables))];
}

export const placeholderOf = (name: string) => `{{${name}}}`;

/** Text with `insert` put in place of the selection, and where the cursor goes after it. */
export function insertAtCursor(text: string, start: number, end: number, insert: string): { text: string; cursor: number } {
  const from = Math.max(0, Math.min(start, text.length));
  const to = Math.max(from, Math.min(end, text.length));
  return { text: text.slice(0, from) + insert + text.slice(to), cursor: from + insert.length };
}

export interface NewTemplateForm {
  purpose: string;
  label: string;
  subject: string;
  body: string;
}

export function newTemplateError(form: NewTemplateForm): string | null {
  return [form.purpose, form.label, form.subject, form.body].every((v) => v.trim() !== "")
    ? null
    : "Purpose, label, subject and body are required.";
}

/** Preview HTML: what an administrator typed, without scripts, handlers, forms or frames. */
function previewSafe(html: string | null | undefined): string {
  return DOMPurify.sanitize(html ?? "", {
    FORBID_TAGS: ["script", "form", "input", "button", "textarea", "select", "iframe", "object", "embed", "link", "meta", "base"],
    FORBID_ATTR: ["srcset", "action", "formaction"],
    ALLOW_DATA_ATTR: false,
  });
}

/** A whole document for a preview frame, under a policy that lets nothing run and loads only images. */
function previewDocument(body: string): string {
  return (
    `<!doctype html><html><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src https: http: data:; style-src 'unsafe-inline'">` +
    `<style>body{font:14px/1.5 system-ui,sans-serif;margin:0;padding:16px;background:#f3f4f6;color:#1f2933}img{max-width:100%}</style>` +
    `</head><body>${body}</body></html>`
  );
}

const safeColour = (c: string | null) => (c && /^#[0-9a-fA-F]{3,8}$/.test(c) ? c : DEFAULT_COLOUR);

/** The branding tab's sample e-mail. */
export function brandingPreview(b: Branding): string {
  const colour = safeColour(b.primary_colour);
  const brand = escapeHtml(b.brand_name ?? "");
  const head = b.logo_url?.trim()
    ? `<img src="${escapeHtml(b.logo_url.trim())}" alt="${brand}" style="max-height:56px">`
    : `<h1 style="margin:0;color:${colour}">${brand}</h1>`;
  const footer = b.footer_html?.trim()
    ? previewSafe(b.footer_html)
    : `<p style="font-size:12px;color:#6b7280">${escapeHtml(b.footer_text ?? "")}</p>`;
  const powered = b.powered_by_visible
    ? `<p style="text-align:center;font-size:12px;color:#6b7280">Powered by <a href="https://halvorinepos.co" style="color:${colour}">Halvorine POS</a></p>`
    : "";
  return previewDocument(
    `<div style="max-width:560px;margin:0 auto"><div style="text-align:center;padding:16px">${head}</div>` +
      `<div style="background:#fff;border-radius:8px;padding:24px"><h2 style="margin-top:0">Welcome to ${brand}</h2>` +
      `<p>This is a preview of how your emails will look to customers.</p>` +
      `<p><a href="#" style="display:inline-block;background:${colour};color:#fff;padding:10px 18px;border-radius:6px;text-decoration:none">Sample Button</a></p>` +
      `${footer}</div>${powered}</div>`,
  );
}

/** A template's body with sample values inside the branded layout. */
export function templatePreview(body: string, b: Branding, productUrl: string, supportEmail: string): string {
  const colour = safeColour(b.primary_colour);
  const logo = b.logo_url?.trim() || `${productUrl}/icon-192x192.png`;
  const footer = b.footer_html?.trim() ? previewSafe(b.footer_html) : defaultFooterHtml(productUrl, supportEmail, colour);
  return previewDocument(
    `<div style="max-width:560px;margin:0 auto;background:#fff;border-radius:8px;padding:24px">` +
      `<div style="text-align:center;margin-bottom:16px"><img src="${escapeHtml(logo)}" alt="${escapeHtml(b.brand_name ?? "")}" style="max-height:56px"></div>` +
      `${previewSafe(fillPlaceholders(body))}${footer}</div>`,
  );
}

const lower = (s: string | null | undefined) => (s ?? "").toLowerCase();

export function filterShops(shops: AdminShop[], text: string, type: string): AdminShop[] {
  const q = text.trim().toLowerCase();
  return shops.filter(
    (s) =>
      (type === "all" || businessTypeOf(s.shop_type) === type) &&
      (!q || lower(s.display_name || s.name).includes(q) || lower(s.owner_email).includes(q)),
  );
}

/** The users an administrator may manage: platform owners are never listed. */
export function filterUsers(users: AdminUser[], text: string): AdminUser[] {
  const q = text.trim().toLowerCase();
  return users.filter((u) => !u.is_platform_owner && (!q || lower(u.email).includes(q) || lower(u.full_name).includes(q)));
}

export const AUDIT_PAGE_SIZE = 50;

export function auditSource(row: AuditRow): string {
  return row.log_type === "security" ? "Security" : "Admin";
}

export function auditEvent(row: AuditRow): string {
  const name = row.action || row.event_type;
  return name ? name.replace(/_/g, " ") : "Unknown";
}

export function auditDetails(row: AuditRow): string {
  let text = row.admin_email || row.user_email || row.actor_email || "—";
  if (row.target_type) text += ` · ${row.target_type}`;
  if (row.new_value !== null && row.new_value !== undefined) text += ` · ${JSON.stringify(row.new_value).slice(0, 50)}`;
  return text;
}

/** The back-end project's name in the environment card: the first label of its host name. */
export function backendProjectId(address: string): string {
  try {
    return new URL(address).hostname.split(".")[0] || "—";
  } catch {
    return "—";
  }
}

export function formatDay(iso: string | null | undefined): string {
  if (!iso) return "—";
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "—" : d.toLocaleDateString("en-GB");
}

export function formatMoment(iso: string | null | undefined): string {
  if (!iso) return "—";
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "—" : d.toLocaleString("en-GB");
}
