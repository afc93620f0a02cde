// Sign-out with the real back-end client while the network is down: the device forgets the
// session and the staff member, in storage and in what the pages hold.
import { act, render } from "@testing-library/react";
import { CurrentStaffProvider, getCurrentStaff, storeCurrentStaff, useCurrentStaff } from "./currentStaff";
import { AuthProvider, useAuth, type AuthContextValue } from "./AuthContext";

vi.mock("./dataLinks", () => ({
  APP_UNLOCKED_EVENT: "halvorine-app-unlocked",
  STAFF_UNLOCKED_EVENT: "halvorine-staff-unlocked",
  checkAdminStatus: async () => ({ isAdmin: false, isOwner: false }),
  prefetchShopData: vi.fn(),
  scheduleShopDataRefresh: vi.fn(),
  clearLocalDatabaseForNewUser: vi.fn(async () => ({ cleared: true, keptShops: [] })),
  seedShopData: vi.fn(async () => undefined),
  startShopSync: vi.fn(() => () => undefined),
  useSyncState: () => ({ online: true, queued: 0, waiting: 0, lastError: null, notice: null }),
}));

function base64url(value: object): string {
  return btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
}

const user = { id: "u1", email: "owner@shop.test", aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "" };

function storeSession() {
  const expiresAt = Math.floor(Date.now() / 1000) + 3600;
  const token = `${base64url({ alg: "none" })}.${base64url({ sub: "u1", aal: "aal1", exp: expiresAt })}.sig`;
  const session = { access_token: token, refresh_token: "r1", token_type: "bearer", expires_in: 3600, expires_at: expiresAt, user };
  localStorage.setItem("sb-127-auth-token", JSON.stringify(session));
}

const authKeys = () => Object.keys(localStorage).filter((k) => k.startsWith("sb-") && k.includes("-auth-token"));

describe("sign-out while the back-end cannot be reached", () => {
  const realFetch = globalThis.fetch;
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    sessionStorage.clear();
    globalThis.fetch = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    }) as typeof fetch;
  });
  afterEach(() => {
    vi.useRealTimers();
    globalThis.fetch = realFetch;
  });

  it("ends the session and the staff session on this device, on the page as in storage", async () => {
    storeSession();
    localStorage.setItem("halvorine-pos-last-user-id", "u1");
    storeCurrentStaff({ id: "st1", name: "Sam Seller", role: "sales" });
    sessionStorage.setItem("halvorine-pos-last-staff-id", "st1");
    const seen: { auth: AuthContextValue | null; staff: unknown } = { auth: null, staff: undefined };
    function Probe() {
      seen.auth = useAuth();
      seen.staff = useCurrentStaff().staff;
      return null;
    }
    const navigate = vi.fn();
    render(
      <AuthProvider navigate={navigate}>
        <CurrentStaffProvider>
          <Probe />
        </CurrentStaffProvider>
      </AuthProvider>,
    );
    // The shop list gives up after its time-out; the cached state carries the start.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(9_000);
    });
    expect(seen.auth?.loading).toBe(false);
    expect(seen.auth?.user?.id).toBe("u1");
    expect(seen.staff).toMatchObject({ id: "st1" });

    await act(async () => {
      const done = seen.auth!.signOut();
      await vi.advanceTimersByTimeAsync(1_000);
      await done;
    });

    expect(globalThis.fetch).toHaveBeenCalledWith(expect.stringContaining("/auth/v1/logout"), expect.anything());
    expect(seen.auth?.user).toBeNull();
    expect(seen.staff).toBeNull();
    expect(getCurrentStaff()).toBeNull();
    expect(sessionStorage.getItem("halvorine-pos-last-staff-id")).toBeNull();
    expect(authKeys()).toEqual([]); // the client reads its session from these: it has none left
    expect(navigate).toHaveBeenCalledWith("/login");
  });
});
