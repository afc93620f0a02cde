import { fetchWithSignInDevice } from "./signInDevice";

const BASE = "http://127.0.0.1:54321";
const PASSWORD = `${BASE}/auth/v1/token?grant_type=password`;
const VERIFY = `${BASE}/auth/v1/verify`;

/** A back-end that hands `token` to every request it is given, and records the bodies it was sent. */
function backend(token: string | null) {
  const sent: { url: string; body: unknown }[] = [];
  const send: typeof fetch = async (input, init) => {
    const text = String(init?.body);
    let body: unknown = text;
    try {
      body = JSON.parse(text);
    } catch {
      // kept as the text it was
    }
    sent.push({ url: String(input), body });
    return new Response("{}", { headers: token ? { "X-Halvorine-Device": token } : {} });
  };
  return { send, sent };
}

const post = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

beforeEach(() => localStorage.clear());

describe("this device's sign-in token", () => {
  it("is kept per address from the answer to a sign-in or code check and sent back only with that address's", async () => {
    const first = backend("token-a");
    await fetchWithSignInDevice(first.send, localStorage, PASSWORD, post({ email: " Owner@Shop.example ", password: "x" }));
    const later = backend(null);
    const calls: [string, RequestInit][] = [
      [PASSWORD, post({ email: "owner@shop.example", password: "y" })],
      [VERIFY, post({ email: "OWNER@shop.example", token: "123456", type: "email" })],
      [PASSWORD, post({ email: "other@shop.example", password: "y" })],
      [`${BASE}/auth/v1/token?grant_type=refresh_token`, post({ email: "owner@shop.example", refresh_token: "r" })],
      [`${BASE}/rest/v1/shops`, post({ email: "owner@shop.example" })],
    ];
    for (const [url, init] of calls) await fetchWithSignInDevice(later.send, localStorage, url, init);
    expect(later.sent.map((s) => (s.body as { device_token?: string }).device_token ?? null)).toEqual([
      "token-a",
      "token-a",
      null,
      null,
      null,
    ]);
    expect((later.sent[0].body as Record<string, unknown>).password).toBe("y");
  });

  it("is replaced by a new one, keeps other addresses' and survives a damaged store", async () => {
    localStorage.setItem("halvorine-pos-sign-in-devices", "not json");
    await fetchWithSignInDevice(backend("b1").send, localStorage, PASSWORD, post({ email: "b@x.example", password: "p" }));
    await fetchWithSignInDevice(backend("c1").send, localStorage, PASSWORD, post({ email: "c@x.example", password: "p" }));
    await fetchWithSignInDevice(backend("b2").send, localStorage, PASSWORD, post({ email: "b@x.example", password: "p" }));
    expect(JSON.parse(localStorage.getItem("halvorine-pos-sign-in-devices")!)).toEqual({ "c@x.example": "c1", "b@x.example": "b2" });
  });

  it("leaves requests alone without a store, and bodies that are not a sign-in's", async () => {
    const b = backend("t");
    await fetchWithSignInDevice(b.send, null, PASSWORD, post({ email: "a@x.example", password: "p" }));
    await fetchWithSignInDevice(b.send, localStorage, PASSWORD, { method: "POST", body: "not json" });
    await fetchWithSignInDevice(b.send, localStorage, PASSWORD, post(["a@x.example"]));
    expect(b.sent.map((s) => s.body)).toEqual([{ email: "a@x.example", password: "p" }, "not json", ["a@x.example"]]);
    expect(localStorage.getItem("halvorine-pos-sign-in-devices")).toBeNull();
  });
});
