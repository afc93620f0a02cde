import { EXPORTED_ROUTES } from "./routes";
import { PAGE_ROUTES } from "./pageRoutes";

describe("page routes", () => {
  it("match the exported routes one to one", () => {
    const framed = PAGE_ROUTES.map((r) => r.path).filter((p) => p !== "/");
    expect([...framed].sort()).toEqual([...EXPORTED_ROUTES].sort());
  });
});
