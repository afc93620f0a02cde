// The product's web service: shop creation, e-mail, the SMTP check and the
// contact form. Calls answer with result records and never throw to a page.
import { isOnline } from "./db";
import { WEB_SERVICE_URL } from "./config";
import { errorMessage, supabase } from "./supabase";

export interface EmailAttachmentInput {
  filename: string;
  content: string;
  contentType?: string;
  [key: string]: unknown;
}

export interface OutgoingEmail {
  to: string;
  cc?: string | string[] | null;
  bcc?: string | string[] | null;
  subject: string;
  html: string;
  from_name?: string | null;
  from_address?: string | null;
  purpose?: string | null;
  shop_id?: string | null;
  attachments?: EmailAttachmentInput[] | null;
}

export interface ApiResult<T = unknown> {
  ok: boolean;
  error?: string;
  status?: number;
  data?: T;
}

/** True inside the desktop shell or a mobile edition, whose own origin serves no API. */
export function runsInShell(): boolean {
  if (typeof window === "undefined") return false;
  // The shells put their own markers on window, which the DOM's type does not list.
  const w: Window & { __HALVORINE__?: unknown; __HALVORINE_INTERNALS__?: unknown } = window;
  if (w.__HALVORINE__ || w.__HALVORINE_INTERNALS__) return true;
  const ua = typeof navigator !== "undefined" ? (navigator.userAgent ?? "") : "";
  return ua.includes("Halvorine POS");
}

/** The web service's origin in the shells, the page's own origin in a browser. */
export function getApiBaseUrl(): string {
  if (runsInShell() || typeof window === "undefined" || !window.location?.origin || window.location.origin === "null") {
    return WEB_SERVICE_URL;
  }
  return window.location.origin;
}

/** Only the bearer authorisation header (empty without a readable session), for plain GET calls. */
export async function getApiBearerHeader(): Promise<Record<string, string>> {
  try {
    const { data } = await supabase.auth.getSession();
    const token = data.session?.access_token;
    if (token) return { Authorization: `Bearer ${token}` };
  } catch {
    // Without a readable session the call goes without the header.
  }
  return {};
}

export async function getApiAuthHeaders(): Promise<Record<string, string>> {
  return { "Content-Type": "application/json", ...(await getApiBearerHeader()) };
}

/** A web-service answer's JSON object; anything else reads as an empty object. */
/** The body as JSON, or undefined when it is not JSON. */
async function readJsonValue(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return undefined;
  }
}

export async function readJson(response: Response): Promise<Record<string, unknown>> {
  const body = await readJsonValue(response);
  return body && typeof body === "object" ? (body as Record<string, unknown>) : {};
}

export async function apiPost(path: string, body: unknown, init: RequestInit = {}): Promise<Response> {
  return fetch(`${getApiBaseUrl()}${path}`, {
    method: "POST",
    headers: await getApiAuthHeaders(),
    body: JSON.stringify(body),
    ...init,
  });
}

export async function postCreateShopApi(
  shopName: string,
  userId: string,
  businessType: string,
): Promise<{ ok: boolean; shop?: Record<string, unknown> & { id: string }; error?: string }> {
  try {
    const res = await apiPost("/api/create-shop", { shopName, userId, businessType });
    const body = await readJson(res);
    if (!res.ok) return { ok: false, error: typeof body.error === "string" ? body.error : `Server error ${res.status}` };
    const shop = body.shop as (Record<string, unknown> & { id?: unknown }) | undefined;
    if (!shop || typeof shop.id !== "string" || !shop.id) return { ok: false, error: "Invalid response from server" };
    return { ok: true, shop: shop as Record<string, unknown> & { id: string } };
  } catch (error) {
    return { ok: false, error: errorMessage(error) || "Network error" };
  }
}

function hasAddresses(v: string | string[] | null | undefined): boolean {
  return Array.isArray(v) ? v.length > 0 : typeof v === "string" && v.trim() !== "";
}

function sendEmailBody(email: OutgoingEmail): Record<string, unknown> {
  const body: Record<string, unknown> = {
    to: email.to,
    subject: email.subject,
    html: email.html,
    fromName: email.from_name ?? null,
    fromAddress: email.from_address ?? null,
    purpose: email.purpose ?? "generic",
    shopId: email.shop_id ?? null,
    attachments: email.attachments ?? [],
  };
  if (hasAddresses(email.cc)) body.cc = email.cc;
  if (hasAddresses(email.bcc)) body.bcc = email.bcc;
  return body;
}

export async function postSendEmailApi(email: OutgoingEmail): Promise<ApiResult<Record<string, unknown>>> {
  if (!isOnline()) return { ok: false, error: "Offline" };
  let res: Response;
  try {
    res = await apiPost("/api/send-email", sendEmailBody(email));
  } catch {
    return { ok: false, error: "Network error" };
  }
  if (res.ok) {
    // The service always answers JSON; a page (a sign-in wall, a static host's index) is not it, and
    // the message stays queued rather than counted as sent.
    const parsed = await readJsonValue(res);
    if (parsed === undefined) return { ok: false, status: res.status };
    return { ok: true, data: parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {} };
  }
  const body = await readJson(res);
  if (res.status === 503 || res.status === 404) return { ok: false, status: res.status };
  const raw = body.error;
  const message =
    typeof raw === "string"
      ? raw
      : raw && typeof raw === "object" && typeof (raw as { message?: unknown }).message === "string"
        ? (raw as { message: string }).message
        : typeof body.message === "string"
          ? body.message
          : `Server error ${res.status}`;
  return { ok: false, status: res.status, error: message };
}

export interface SmtpTestInput {
  shop_id: string;
  host: string;
  port: number;
  user: string;
  /** Sent once for the check; never stored or logged by this client. */
  pass: string;
  secure: boolean;
}

/** The web service's check of a mail server; `unanswered` when the service could not be asked at all. */
export async function postTestSmtpApi(input: SmtpTestInput): Promise<{ ok: boolean; error?: string; unanswered?: boolean }> {
  if (!isOnline()) return { ok: false, error: "Offline", unanswered: true };
  try {
    const res = await apiPost(
      "/api/test-smtp",
      { shopId: input.shop_id, host: input.host, port: input.port, user: input.user, pass: input.pass, secure: input.secure },
      { redirect: "manual" },
    );
    if (res.type === "opaqueredirect" || [301, 302, 307, 308].includes(res.status)) {
      return { ok: false, error: "Server redirected the request (auth middleware). Deploy the latest API fix or sign in again." };
    }
    if (res.status === 404) return { ok: false, error: "SMTP test API not deployed yet — push and deploy the latest server build." };
    if (res.status === 401) return { ok: false, error: "Session expired — sign out and sign in again, then retry." };
    const body = await readJson(res);
    if (res.ok && body.verified === true) return { ok: true };
    return { ok: false, error: typeof body.error === "string" && body.error ? body.error : `Connection failed (${res.status})` };
  } catch (error) {
    return { ok: false, error: `Network error — could not reach server (${errorMessage(error)})`, unanswered: true };
  }
}
