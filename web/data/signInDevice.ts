// This device's sign-in tokens. After a right password or e-mailed code the back-end hands the device a
// token for that address; sent back with the address's later sign-ins, it lets this device's guesses
// count on their own, so a stranger's wrong guesses from an address the till shares do not lock it out.
// A back-end that hands out no token ignores the field.
const STORAGE_KEY = "halvorine-pos-sign-in-devices";
const HEADER = "x-halvorine-device";
/** Addresses kept: a till signs in with one or two; the oldest go first. */
const KEEP = 20;

type Tokens = Record<string, string>;

function read(store: Storage): Tokens {
  try {
    const parsed: unknown = JSON.parse(store.getItem(STORAGE_KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter((e): e is [string, string] => typeof e[1] === "string"));
  } catch {
    return {};
  }
}

/** The address a sign-in or code check names, when the request is one of them. */
function signInAddress(url: string, init: RequestInit | undefined): { email: string; body: Record<string, unknown> } | null {
  if ((init?.method ?? "GET").toUpperCase() !== "POST" || typeof init?.body !== "string") return null;
  let path: URL;
  try {
    path = new URL(url);
  } catch {
    return null;
  }
  const password = path.pathname.endsWith("/auth/v1/token") && path.searchParams.get("grant_type") === "password";
  if (!password && !path.pathname.endsWith("/auth/v1/verify")) return null;
  try {
    const body: unknown = JSON.parse(init.body);
    if (!body || typeof body !== "object" || Array.isArray(body)) return null;
    const email = (body as Record<string, unknown>).email;
    if (typeof email !== "string" || !email.trim()) return null;
    return { email: email.trim().toLowerCase(), body: body as Record<string, unknown> };
  } catch {
    return null;
  }
}

/**
 * Sends a request, adding this device's token for the address to a sign-in or code check, and keeps
 * the token the answer hands back.
 */
export async function fetchWithSignInDevice(
  send: typeof fetch,
  store: Storage | null,
  input: RequestInfo | URL,
  init?: RequestInit,
): Promise<Response> {
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  const signIn = store ? signInAddress(url, init) : null;
  if (!store || !signIn) return send(input, init);
  const known = read(store)[signIn.email];
  const response = await send(input, known ? { ...init, body: JSON.stringify({ ...signIn.body, device_token: known }) } : init);
  const handed = response.headers.get(HEADER);
  if (handed && handed !== known) {
    const tokens = read(store);
    delete tokens[signIn.email];
    const kept = [...Object.entries(tokens), [signIn.email, handed] as const].slice(-KEEP);
    try {
      store.setItem(STORAGE_KEY, JSON.stringify(Object.fromEntries(kept)));
    } catch {
      // A full storage only costs the device its own count.
    }
  }
  return response;
}
