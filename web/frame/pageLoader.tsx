// Finds page components by file name without importing files that may not exist.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";
import { PAGE_ROUTES, type PageRoute } from "./pageRoutes";
import { DEFAULT_LANDING, normalizePath } from "./routeRules";

type PageModule = Record<string, unknown>;
const modules = import.meta.glob<PageModule>("../*/*Page.tsx");
// The sign-in page is the first page of nearly every start: it comes with the first script, so its
// form is drawn in the first render. Loaded on its own, its request went out only after that render
// and, from the asset package, at times came a third of a second later.
const firstPages = import.meta.glob<PageModule>("../auth/LoginPage.tsx", { eager: true });

function loaderFor(route: PageRoute): (() => Promise<PageModule>) | null {
  return modules[`../${route.file}`] ?? null;
}

/** Whether the page of an address exists in this build. */
export function isPageBuilt(path: string): boolean {
  const route = PAGE_ROUTES.find((r) => r.path === normalizePath(path));
  return !!route && loaderFor(route) !== null;
}

/** Where a signed-in user starts: the dashboard once it is built, else the till. */
export const LANDING_PAGE = isPageBuilt(DEFAULT_LANDING) ? DEFAULT_LANDING : "/pos";

const cache = new Map<string, LazyExoticComponent<ComponentType>>();

function componentOf(mod: PageModule, route: PageRoute): ComponentType {
  return ((mod[route.exportName] ?? mod.default) as ComponentType | undefined) ?? (() => <NotBuiltYet route={route.path} />);
}

function pageComponent(route: PageRoute): LazyExoticComponent<ComponentType> | ComponentType | null {
  const loaded = firstPages[`../${route.file}`];
  if (loaded) return componentOf(loaded, route);
  const load = loaderFor(route);
  if (!load) return null;
  let component = cache.get(route.path);
  if (!component) {
    component = lazy(async () => ({ default: componentOf(await load(), route) }));
    cache.set(route.path, component);
  }
  return component;
}

function NotBuiltYet({ route }: { route: string }) {
  return (
    <section className="panel" data-testid="not-built-yet">
      <h2>{route}</h2>
      <p>This page is not built yet.</p>
    </section>
  );
}

export function RoutePage({ route }: { route: PageRoute }) {
  const Page = pageComponent(route);
  if (!Page) return <NotBuiltYet route={route.path} />;
  return (
    <Suspense fallback={<div className="page-loading">Loading…</div>}>
      <Page />
    </Suspense>
  );
}

export { PAGE_ROUTES };
