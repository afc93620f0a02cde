// Settings → Integrations: the shop's link to a CRM workspace, through the web service.
import { getApiAuthHeaders, getApiBaseUrl, readJson } from "../data/webService";
import { failWith, ok, type Coded, type Result } from "../shared/result";

const env = import.meta.env as Record<string, string | undefined>;
/** The CRM web application's address, a setting of the build (used when the service names none). */
export const CRM_APP_URL = (env.VITE_HALVORINE_CRM_URL?.trim() || "https://crm.halvorinepos.co").replace(/\/+$/, "");

export interface CrmLinkState {
  linked: boolean;
  shopId: string;
  shopName: string | null;
  workspaceId: string | null;
  workspaceName: string | null;
  crmUrl: string | null;
}

export interface ShopForCrm {
  id: string;
  name?: string | null;
  crm_workspace_id?: string | null;
}

type Answer<T> = Result<T>;

async function call(method: string, path: string, body?: unknown): Promise<{ status: number; body: Record<string, unknown> } | null> {
  try {
    const res = await fetch(`${getApiBaseUrl()}${path}`, {
      method,
      headers: await getApiAuthHeaders(),
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, body: await readJson(res) };
  } catch {
    return null;
  }
}

const errorOf = (body: Record<string, unknown> | undefined, fallback: string) =>
  typeof body?.error === "string" && body.error ? body.error : fallback;

function stateOf(body: Record<string, unknown>, shop: ShopForCrm): CrmLinkState {
  const text = (v: unknown) => (typeof v === "string" && v ? v : null);
  return {
    linked: body.linked === true,
    shopId: text(body.shopId) ?? shop.id,
    shopName: text(body.shopName) ?? shop.name ?? null,
    workspaceId: text(body.workspaceId),
    workspaceName: text(body.workspaceName),
    crmUrl: text(body.crmUrl),
  };
}

/** The link state; when the service cannot say, a shop row that names a workspace still counts as linked. */
export async function loadCrmLink(shop: ShopForCrm): Promise<Answer<CrmLinkState>> {
  const answer = await call("GET", `/api/integrations/crm?shop_id=${encodeURIComponent(shop.id)}`);
  if (answer && answer.status < 400) return { ok: true, value: stateOf(answer.body, shop) };
  if (shop.crm_workspace_id) {
    return {
      ok: true,
      value: {
        linked: true,
        shopId: shop.id,
        shopName: shop.name ?? null,
        workspaceId: shop.crm_workspace_id,
        workspaceName: null,
        crmUrl: CRM_APP_URL,
      },
    };
  }
  return { ok: false, error: errorOf(answer?.body, "Failed to load integration") };
}

export async function linkCrmWorkspace(shop: ShopForCrm, workspaceId: string): Promise<Answer<CrmLinkState>> {
  const answer = await call("POST", "/api/integrations/crm", { shop_id: shop.id, workspace_id: workspaceId.trim() });
  if (!answer || answer.status >= 400) return { ok: false, error: errorOf(answer?.body, "Link failed") };
  return { ok: true, value: stateOf(answer.body, shop) };
}

export async function unlinkCrm(shop: ShopForCrm): Promise<Answer<null>> {
  const answer = await call("DELETE", `/api/integrations/crm?shop_id=${encodeURIComponent(shop.id)}`);
  if (!answer || answer.status >= 400) return { ok: false, error: errorOf(answer?.body, "Unlink failed") };
  return { ok: true, value: null };
}

/** A sign-in address into the CRM, or why there is none: `unreachable` when the call itself failed, else `refused`. */
export async function crmSignInUrl(shopId: string): Promise<Result<string, Coded<"unreachable" | "refused">>> {
  const answer = await call("POST", "/api/integrations/crm/open", { shop_id: shopId });
  if (!answer) return failWith("unreachable", "Could not open CRM");
  if (answer.status >= 400) return failWith("refused", errorOf(answer.body, "Could not open CRM"));
  return typeof answer.body.url === "string" && answer.body.url ? ok(answer.body.url) : failWith("refused", "No sign-in URL returned");
}

/** The CRM page that creates a workspace already linked to this shop. */
export function crmWorkspaceSetupUrl(base: string | null, shopId: string, shopName: string): string {
  const url = new URL("/workspace-setup", `${base || CRM_APP_URL}/`);
  url.searchParams.set("posShopId", shopId);
  url.searchParams.set("posShopName", shopName);
  return url.toString();
}
