import { EXPORTED_ROUTES } from "./routes";
import { PAGE_ROUTES } from "./pageRoutes";
import { isPageBuilt, LANDING_PAGE } from "./pageLoader";

describe("page routes", () => {
  it("match the exported routes one to one", () => {
    const framed = PAGE_ROUTES.map((r) => r.path).filter((p) => p !== "/");
    expect([...framed].sort()).toEqual([...EXPORTED_ROUTES].sort());
  });

  it("build every route, so no address shows a not-built panel", () => {
    expect(PAGE_ROUTES.map((r) => r.path).filter((p) => !isPageBuilt(p))).toEqual([]);
  });

  it("land a signed-in user on the dashboard, with the till and the QR generator built beside it", () => {
    expect(LANDING_PAGE).toBe("/dashboard");
    expect(["/dashboard", "/pos", "/search", "/qr-generator"].filter((p) => !isPageBuilt(p))).toEqual([]);
  });
});
