import "fake-indexeddb/auto";
import { render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { db, seedTable } from "../data/testing/storage";
import { scanBurst as scan } from "../shared/testing/scanBurst";
import { GlobalScanRouting } from "./GlobalScanRouting";

vi.mock("../auth/AuthContext", () => ({ useAuth: () => ({ user: { id: "u1" }, activeShop: { id: "shop-a" } }) }));

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

describe("the frame's scan routing", () => {
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    // This device's own sales answer: no back-end is asked.
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await db.transactions.clear();
    await seedTable("transactions").put({ id: "t1", shop_id: "shop-a", receipt_number: "RCP-261216-ce23" });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function renderAt(path: string) {
    render(
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route
            path="*"
            element={
              <>
                <GlobalScanRouting path={path} />
                <Where />
              </>
            }
          />
        </Routes>
      </MemoryRouter>,
    );
  }

  it("opens the sale of a receipt scanned on the dashboard without its prefix at the till", async () => {
    renderAt("/dashboard");
    scan("261216-CE23");
    expect(await screen.findByText("/pos?view_receipt=RCP-261216-ce23")).toBeTruthy();
  });

  it("leaves scans on the till to the till", async () => {
    renderAt("/pos");
    scan("RCP261216CE23");
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByTestId("where").textContent).toBe("/pos");
  });
});
