import { landingRedirect } from "./landingRedirect";

describe("landingRedirect", () => {
  it.each([
    [{ loading: true, signedIn: true, hasActiveShop: true, shopCount: 1 }, null],
    [{ loading: false, signedIn: false, hasActiveShop: false, shopCount: 0 }, null],
    [{ loading: false, signedIn: true, hasActiveShop: true, shopCount: 2 }, "/dashboard"],
    [{ loading: false, signedIn: true, hasActiveShop: false, shopCount: 1 }, "/dashboard"],
    [{ loading: false, signedIn: true, hasActiveShop: false, shopCount: 2 }, "/select-shop"],
    [{ loading: false, signedIn: true, hasActiveShop: false, shopCount: 0 }, "/dashboard"],
  ])("%o → %s", (state, to) => expect(landingRedirect(state)).toBe(to));
});
