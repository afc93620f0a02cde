// Where "/" sends a signed-in user; a visitor stays on the landing page.
export interface LandingState {
  loading: boolean;
  signedIn: boolean;
  hasActiveShop: boolean;
  shopCount: number;
}

export function landingRedirect(s: LandingState): string | null {
  if (s.loading || !s.signedIn) return null;
  if (s.hasActiveShop) return "/dashboard";
  return s.shopCount > 1 ? "/select-shop" : "/dashboard";
}
