// The public paths (open to anyone, shown without the frame) and the paths on which neither
// the app lock nor the staff lock applies: the public ones and the shop choice.

const PUBLIC_EXACT = new Set([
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
]);
const PUBLIC_UNDER = ["/auth/", "/downloads/", "/public/", "/.well-known/"];

export function normalizePath(path: string): string {
  const bare = path.split(/[?#]/)[0];
  const trimmed = bare.length > 1 && bare.endsWith("/") ? bare.slice(0, -1) : bare;
  // The desktop window opens the root page by its file name.
  return trimmed === "" || trimmed === "/index.html" ? "/" : trimmed;
}

export function isPublicPath(path: string): boolean {
  const p = normalizePath(path);
  return PUBLIC_EXACT.has(p) || PUBLIC_UNDER.some((prefix) => p.startsWith(prefix));
}

export function isLockFreePath(path: string): boolean {
  const p = normalizePath(path);
  return isPublicPath(p) || p === "/select-shop" || PUBLIC_UNDER.some((prefix) => `${p}/` === prefix);
}
