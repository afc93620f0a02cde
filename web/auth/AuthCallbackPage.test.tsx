import { render, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { AuthCallbackPage } from "./AuthCallbackPage";

const exchangeCodeForSession = vi.hoisted(() => vi.fn());
const countShopMemberships = vi.hoisted(() => vi.fn(async () => 1));
vi.mock("./authService", () => ({ exchangeCodeForSession, countShopMemberships }));
vi.mock("./dataLinks", () => ({ checkAdminStatus: async () => ({ isAdmin: false, isOwner: false }) }));

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function token(aal: string): string {
  const part = (o: object) => btoa(JSON.stringify(o)).replace(/=+$/, "");
  return `${part({ alg: "none" })}.${part({ aal })}.sig`;
}

const verified = [{ factor_type: "totp", status: "verified" }];

describe("external sign-in landing", () => {
  it.each([
    ["a user without a second factor", [], "aal1", "/dashboard"],
    ["a user who still owes the second factor", verified, "aal1", "/login"],
    ["a user who gave the second factor", verified, "aal2", "/dashboard"],
  ])("sends %s to the right page", async (_who, factors, aal, landing) => {
    exchangeCodeForSession.mockResolvedValue({ data: { session: { access_token: token(aal), user: { id: "u1", factors } } }, error: null });
    const view = render(
      <MemoryRouter initialEntries={["/auth/callback?code=c"]}>
        <Routes>
          <Route path="/auth/callback" element={<AuthCallbackPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    await waitFor(() => expect(view.getByTestId("where").textContent).toBe(landing));
  });
});
