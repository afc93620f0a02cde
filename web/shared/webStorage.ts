// The page's storage areas, or null where they are missing or refused (private
// modes, sandboxed frames); callers then go on without what they would keep there.

function area(kind: "localStorage" | "sessionStorage"): Storage | null {
  try {
    const store = (globalThis as Record<string, unknown>)[kind] as Storage | undefined;
    return store ?? null;
  } catch {
    return null;
  }
}

export function localStore(): Storage | null {
  return area("localStorage");
}

export function sessionStore(): Storage | null {
  return area("sessionStorage");
}
