import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { providerLinkUrl } from "../auth/authService";
import { WEB_SERVICE_URL } from "../data/config";
import { useFakeBackend } from "../data/testing/fakeBackend";
import { crmSignInUrl, crmWorkspaceSetupUrl, loadCrmLink } from "./crmLink";

const state = useFakeBackend();
afterEach(() => {
  delete window.__HALVORINE__;
});

describe("the CRM link", () => {
  it("shows a shop row's workspace as connected when the service cannot answer", async () => {
    state.fake.offline = true;
    expect(await loadCrmLink({ id: "s1", name: "Shop", crm_workspace_id: "ws-9" })).toMatchObject({
      ok: true,
      value: { linked: true, workspaceId: "ws-9" },
    });
    expect(await loadCrmLink({ id: "s1", name: "Shop", crm_workspace_id: null })).toEqual({
      ok: false,
      error: "Failed to load integration",
    });
    expect(await crmSignInUrl("s1")).toMatchObject({ ok: false, error: { code: "unreachable" } });
  });

  it("builds the pre-linked workspace address with the shop's id and name", () => {
    expect(crmWorkspaceSetupUrl("https://crm.example.test", "s1", "Fix & Co")).toBe(
      "https://crm.example.test/workspace-setup?posShopId=s1&posShopName=Fix+%26+Co",
    );
  });
});

describe("linking a sign-in provider", () => {
  it("in the desktop program returns to the web site's settings page, not the local origin", async () => {
    window.__HALVORINE__ = { invoke: vi.fn() };
    await providerLinkUrl("google");
    const asked = state.fake.requests.find((r) => r.table.includes("identities/authorize"));
    expect(asked?.params.get("redirect_to")).toBe(`${WEB_SERVICE_URL}/settings`);
    expect(asked?.params.get("redirect_to")).not.toContain(window.location.origin);
  });
});
