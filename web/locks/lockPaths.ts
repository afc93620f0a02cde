// Paths on which neither the app lock nor the staff lock applies.

const EXACT = new Set([
  "/",
  "/login",
  "/forgot-password",
  "/security",
  "/privacy-policy",
  "/terms-of-service",
  "/dpa",
  "/pricing",
  "/get-started",
  "/downloads",
  "/guide",
  "/contact",
  "/select-shop",
]);
const UNDER = ["/downloads/", "/public/", "/.well-known/", "/auth/"];

export function normalizePath(path: string): string {
  const bare = path.split(/[?#]/)[0];
  const trimmed = bare.length > 1 && bare.endsWith("/") ? bare.slice(0, -1) : bare;
  return trimmed === "" ? "/" : trimmed;
}

export function isLockFreePath(path: string): boolean {
  const p = normalizePath(path);
  return EXACT.has(p) || UNDER.some((prefix) => p.startsWith(prefix) || `${p}/` === prefix);
}
