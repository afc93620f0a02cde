// Redirect targets taken from an address: only paths of this site.

/** The target when it is a same-origin relative path ("/…" but not "//…" or "/\…"), else the fallback. */
export function safeRelativeRedirect(target: string | null | undefined, fallback: string): string {
  if (!target || !target.startsWith("/") || target.startsWith("//") || target.startsWith("/\\")) return fallback;
  try {
    const base = "http://same.origin.invalid";
    const url = new URL(target, base);
    if (url.origin !== base) return fallback;
    return url.pathname + url.search + url.hash;
  } catch {
    return fallback;
  }
}
