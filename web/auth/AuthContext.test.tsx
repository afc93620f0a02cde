import { act, render } from "@testing-library/react";
import { AuthProvider, useAuth, type AuthContextValue } from "./AuthContext";
import { ACTIVE_SHOP_KEY, LAST_USER_KEY, SHOPS_CACHE_KEY } from "./shops";

const links = vi.hoisted(() => ({
  clearLocalDatabaseForNewUser: vi.fn(async () => ({ cleared: true, keptShops: [] })),
  seedShopData: vi.fn(async () => undefined),
  startShopSync: vi.fn(() => () => undefined),
  notice: { current: null as string | null },
}));

vi.mock("./dataLinks", () => ({
  APP_UNLOCKED_EVENT: "halvorine-app-unlocked",
  STAFF_UNLOCKED_EVENT: "halvorine-staff-unlocked",
  checkAdminStatus: () => new Promise(() => undefined),
  claimTillNumber: vi.fn(async () => null),
  prefetchShopData: vi.fn(),
  scheduleShopDataRefresh: vi.fn(),
  useSyncState: () => ({ online: true, queued: 0, waiting: 0, lastError: null, notice: links.notice.current }),
  ...links,
}));

// A back-end that never answers: every call hangs, as on a dead network.
vi.mock("../data/supabase", async (importOriginal) => {
  const real = await importOriginal<typeof import("../data/supabase")>();
  const hang = () => new Promise(() => undefined);
  const query: Record<string, unknown> = {};
  for (const m of ["select", "eq", "in", "order", "maybeSingle", "update"]) query[m] = () => query;
  // The stand-in query is a thenable of no real type: it hands its callbacks on as they come.
  query.then = (resolve: unknown, reject: unknown) => hang().then(resolve as never, reject as never);
  return {
    ...real,
    supabase: {
      auth: {
        getSession: hang,
        onAuthStateChange: () => ({ data: { subscription: { unsubscribe: () => undefined } } }),
        signOut: hang,
      },
      from: () => query,
    },
  };
});

function base64url(value: object): string {
  return btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
}

function storeSession(user: object, aal: string) {
  const token = `${base64url({ alg: "none" })}.${base64url({ aal })}.sig`;
  localStorage.setItem("sb-127-auth-token", JSON.stringify({ access_token: token, user }));
}

const shops = [
  { id: "s1", name: "One", slug: null, shop_type: "phone_repair", crm_workspace_id: null },
  { id: "s2", name: "Two", slug: null, shop_type: "retail", crm_workspace_id: null },
];

function mount() {
  const seen: { current: AuthContextValue | null } = { current: null };
  function Probe() {
    seen.current = useAuth();
    return null;
  }
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  return seen;
}

describe("auth context offline start", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    links.clearLocalDatabaseForNewUser.mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it("restores the stored user and the cached shops after five seconds, with the remembered shop active", async () => {
    storeSession({ id: "u1", email: "a@b.c" }, "aal1");
    localStorage.setItem(SHOPS_CACHE_KEY, JSON.stringify({ userId: "u1", shops, savedAt: "" }));
    localStorage.setItem(ACTIVE_SHOP_KEY, "s2");
    localStorage.setItem(LAST_USER_KEY, "u1");
    const auth = mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4_900);
    });
    expect(auth.current?.user).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(auth.current?.user?.id).toBe("u1");
    expect(auth.current?.shops.map((s) => s.id)).toEqual(["s1", "s2"]);
    expect(auth.current?.activeShop?.id).toBe("s2");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(8_000);
    });
    expect(auth.current?.loading).toBe(false);
    expect(auth.current?.shops.map((s) => s.id)).toEqual(["s1", "s2"]);
    expect(links.clearLocalDatabaseForNewUser).not.toHaveBeenCalled();
  });

  it("empties the local database when another user signs in on this device", async () => {
    storeSession({ id: "u2" }, "aal1");
    localStorage.setItem(LAST_USER_KEY, "u1");
    mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_100);
    });
    expect(links.clearLocalDatabaseForNewUser).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(LAST_USER_KEY)).toBe("u2");
  });

  it("says so when the previous account's unsent work was kept", () => {
    links.notice.current = "Unsent changes of the previous account are kept on this device until they are sent.";
    mount();
    expect(document.body.textContent).toContain("Unsent changes of the previous account are kept");
    links.notice.current = null;
  });

  it.each(["aal1", "garbage"])("keeps a user with a verified second factor out when the stored token says %s", async (aal) => {
    storeSession({ id: "u1", factors: [{ factor_type: "totp", status: "verified" }] }, aal);
    const auth = mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_100);
    });
    expect(auth.current?.user).toBeNull();
    expect(auth.current?.secondFactorPending).toBe(true);
    expect(auth.current?.loading).toBe(false);
  });

  it("lets the same user in once the stored token is at the second level", async () => {
    storeSession({ id: "u1", factors: [{ factor_type: "totp", status: "verified" }] }, "aal2");
    const auth = mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_100);
    });
    expect(auth.current?.user?.id).toBe("u1");
  });
});
