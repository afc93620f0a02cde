import "fake-indexeddb/auto";
import { render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { db } from "../data/testing/storage";
import { scanBurst as scan } from "../shared/testing/scanBurst";
import { RepairsPage } from "../repairs/RepairsPage";
import { GlobalScanRouting } from "./GlobalScanRouting";

const SHOP = "5e3d0000-0000-4000-8000-00000000aa02";
const ID = "5e3d0009-0000-4000-8000-000000000000";
vi.mock("../auth/AuthContext", () => {
  const auth = { user: { id: "u1" }, activeShop: { id: "5e3d0000-0000-4000-8000-00000000aa02" } };
  return { useAuth: () => auth, useOptionalAuth: () => auth };
});

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

describe("a scan on the repairs page with the frame's routing in place", () => {
  beforeEach(async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    await Promise.all(db.tables.map((t) => t.clear()));
    await db.repairs.put({
      id: ID,
      shop_id: SHOP,
      ticket_number: "TKT-260309-9a9a",
      customer_first_name: "Ida",
      created_at: "2026-03-09T10:00:00",
      _syncStatus: "synced",
    });
    vi.useFakeTimers({ toFake: ["Date"] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("is read once, by the page: the repair opens in place and the frame sends nowhere", async () => {
    render(
      <MemoryRouter initialEntries={["/repairs"]}>
        <Routes>
          <Route
            path="*"
            element={
              <>
                <GlobalScanRouting path="/repairs" />
                <RepairsPage />
                <Where />
              </>
            }
          />
        </Routes>
      </MemoryRouter>,
    );
    await screen.findByText("Ida");
    scan("TKT-260309-9A9A");
    expect(await screen.findByRole("complementary", { name: "Repair #260309-9a9a" })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Scanned: 260309-9a9a — Ida"));
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/repairs$/);
  });
});
