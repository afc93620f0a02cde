import { configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { AdminPage } from "./AdminPage";

configure({ asyncUtilTimeout: 15_000 });

const auth = {
  loading: false,
  shopsReady: true,
  user: { id: "u1", email: "root@pos.example" } as { id: string; email: string } | null,
  isAdmin: false,
  isOwner: false,
};
vi.mock("../auth/AuthContext", () => ({ useAuth: () => auth }));
const listed = vi.hoisted(() => ({ users: [] as unknown[] }));
vi.mock("../data/platformAdmin", () => {
  const none = async () => ({ ok: true, value: [] });
  return {
    PLATFORM_ADDRESSES: {
      backend: "http://127.0.0.1:1",
      product: "https://pos.example",
      support: "help@pos.example",
      testRecipient: "help@pos.example",
    },
    fetchAdminShops: none,
    fetchAdminUsers: async () => ({ ok: true, value: listed.users }),
    fetchEmailRouting: none,
    fetchEmailTemplates: none,
    fetchEmailBranding: async () => ({ ok: true, value: null }),
    fetchPlatformStats: async () => ({ ok: true, value: { totalShops: 3, totalUsers: 5, totalStaff: 7, newThisMonth: 1 } }),
    fetchAdminAuditLog: async () => ({ ok: true, value: { logs: [], count: 0, recentUsers: [] } }),
  };
});

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

function show(address: string) {
  return render(
    <MemoryRouter initialEntries={[address]}>
      <Routes>
        <Route path="/admin" element={<AdminPage />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

describe("the platform console's door", () => {
  it.each([
    ["a shop owner", { user: { id: "u2", email: "owner@shop.example" }, isAdmin: false, isOwner: false }, "/dashboard"],
    ["nobody signed in", { user: null, isAdmin: false, isOwner: false }, "/login"],
  ])("sends %s away after the refusal", async (_who, state, to) => {
    Object.assign(auth, state);
    show("/admin");
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(to));
  });

  it("refuses a non-administrator while the roles are still being read, without leaving", () => {
    Object.assign(auth, { user: { id: "u2", email: "owner@shop.example" }, isAdmin: false, isOwner: false, shopsReady: false });
    show("/admin?tab=users");
    expect(screen.getByText("Access Denied")).toBeInTheDocument();
    expect(screen.getByText("This page is restricted to platform owners only.")).toBeInTheDocument();
    expect(screen.getByTestId("where")).toHaveTextContent("/admin?tab=users");
    auth.shopsReady = true;
  });

  it("shows an administrator the tab bar and an unknown tab as the shops", async () => {
    Object.assign(auth, { user: { id: "u1", email: "root@pos.example" }, isAdmin: true, isOwner: false });
    show("/admin?tab=nonsense");
    expect(screen.getByRole("heading", { name: "Super Admin" })).toBeInTheDocument();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Shops",
      "Users",
      "Audit Log",
      "Platform",
      "Email Branding",
      "Email Routing",
      "Email Templates",
    ]);
    expect(screen.getByRole("tab", { name: "Shops" })).toHaveAttribute("aria-selected", "true");
    await screen.findByText("No shops found");
    fireEvent.click(screen.getByRole("tab", { name: "Platform" }));
    await screen.findByText("Environment");
    expect(screen.getByTestId("where")).toHaveTextContent("/admin?tab=platform");
  });

  it("shows the platform owner no tab bar: the frame's platform menu chooses the tab", async () => {
    Object.assign(auth, { user: { id: "u0", email: "owner@pos.example" }, isAdmin: false, isOwner: true });
    show("/admin?tab=email-routing");
    expect(screen.queryAllByRole("tab")).toEqual([]);
    await screen.findByText("Email Routing Configuration");
  });

  it("offers Demote on other administrators, never on the signed-in one", async () => {
    Object.assign(auth, { user: { id: "u1", email: "root@pos.example" }, isAdmin: true, isOwner: false });
    const user = (id: string, email: string) => ({
      id,
      email,
      full_name: null,
      is_super_admin: true,
      shop_count: 0,
      created_at: null,
      last_sign_in_at: null,
    });
    listed.users = [user("u1", "root@pos.example"), user("u3", "other@pos.example")];
    show("/admin?tab=users");
    const other = (await screen.findByText("other@pos.example")).closest("tr")!;
    const self = screen.getByText("root@pos.example", { selector: "strong" }).closest("tr")!;
    expect(other).toHaveTextContent("Demote");
    expect(self).not.toHaveTextContent("Demote");
    expect(self).toHaveTextContent("Reset Password");
    listed.users = [];
  });
});
