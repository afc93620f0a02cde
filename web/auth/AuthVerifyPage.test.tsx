import { act, render } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { NO_ANSWER_SIGN_IN_MESSAGE } from "../data/backendErrors";
import { AuthVerifyPage } from "./AuthVerifyPage";

const verifyOtp = vi.hoisted(() => vi.fn());
vi.mock("../data/supabase", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../data/supabase")>()),
  supabase: { auth: { verifyOtp, exchangeCodeForSession: vi.fn() } },
}));
vi.mock("./dataLinks", () => ({
  checkAdminStatus: async () => ({ isAdmin: false, isOwner: false }),
  resendSignupEmail: vi.fn(),
}));

function Where() {
  const l = useLocation();
  return <div data-testid="where">{l.pathname}</div>;
}

describe("e-mail link landing", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    verifyOtp.mockResolvedValue({ data: { user: { id: "u1", factors: [] } }, error: null });
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["?token=t&type=recovery&redirect=/dashboard", "/auth/reset-password"],
    ["?token=t&type=magiclink&redirect=//evil.example", "/dashboard"],
    ["?token=t&type=magiclink&redirect=/pos", "/pos"],
  ])("%s lands on %s", async (query, landing) => {
    window.history.replaceState(null, "", `/auth/verify${query}`);
    const view = render(
      <MemoryRouter initialEntries={[`/auth/verify${query}`]}>
        <Routes>
          <Route path="/auth/verify" element={<AuthVerifyPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(900);
    });
    expect(view.getByTestId("where").textContent).toBe(landing);
  });

  it.each([
    ["answers the client's error", () => verifyOtp.mockResolvedValue({ data: {}, error: { message: "TypeError: Failed to fetch" } })],
    ["throws", () => verifyOtp.mockRejectedValue(new TypeError("Failed to fetch"))],
  ])("a link checked while the server gives no answer (the client %s) says what to do", async (_case, refuse) => {
    refuse();
    const view = render(
      <MemoryRouter initialEntries={["/auth/verify?token=t&type=magiclink"]}>
        <Routes>
          <Route path="/auth/verify" element={<AuthVerifyPage />} />
        </Routes>
      </MemoryRouter>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(900);
    });
    expect(view.container.textContent).toContain(NO_ANSWER_SIGN_IN_MESSAGE);
    expect(view.container.textContent).not.toMatch(/fetch/i);
  });
});
