import {
  firstPriceHint,
  LOOKUP_NOT_DEPLOYED,
  LOOKUP_TOO_SHORT,
  LOOKUP_UNREACHABLE,
  lookupBarcode,
  searchProductImages,
} from "./productLookup";

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("lookupBarcode", () => {
  it("asks nothing for fewer than 8 digits", async () => {
    const fetch = vi.spyOn(globalThis, "fetch");
    expect(await lookupBarcode("123-4567")).toEqual({ barcode: "1234567", suggestions: [], message: LOOKUP_TOO_SHORT });
    expect(fetch).not.toHaveBeenCalled();
  });

  it("sends the digits with no cookies and no cache, and reads the suggestions", async () => {
    const fetch = vi.spyOn(globalThis, "fetch").mockResolvedValue(
      json(200, {
        barcode: "5012345678900",
        suggestions: [{ id: "a", title: "Cable", imageUrl: "x", brand: "B", source: "s", priceHint: 7.994 }, { nope: 1 }],
        message: null,
      }),
    );
    const out = await lookupBarcode(" 5012-3456-78900 ");
    const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toMatch(/\/api\/barcode-lookup\?barcode=5012345678900$/);
    expect(init).toMatchObject({ method: "GET", credentials: "omit", cache: "no-store" });
    expect(Object.keys(init.headers as Record<string, string>).filter((h) => h !== "Authorization")).toEqual([]);
    expect(out.suggestions.map((s) => s.title)).toEqual(["Cable"]);
    expect(firstPriceHint(out.suggestions)).toBe(7.99);
  });

  it.each([
    [404, {}, LOOKUP_NOT_DEPLOYED],
    [500, { error: "Upstream down" }, "Upstream down"],
    [502, {}, "Lookup failed (502)"],
  ])("turns status %i into its message", async (status, body, message) => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(json(status, body));
    expect((await lookupBarcode("12345678")).message).toBe(message);
  });

  it("tries once more after a dropped request, then gives up with the manual-entry hint", async () => {
    const fetch = vi
      .spyOn(globalThis, "fetch")
      .mockRejectedValueOnce(new TypeError("Failed to fetch"))
      .mockResolvedValueOnce(json(200, { suggestions: [] }));
    expect((await lookupBarcode("12345678")).message).toBeNull();
    expect(fetch).toHaveBeenCalledTimes(2);

    fetch.mockReset().mockRejectedValue(new TypeError("Failed to fetch"));
    expect((await lookupBarcode("12345678")).message).toBe(LOOKUP_UNREACHABLE);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("lets an abort through instead of retrying", async () => {
    const controller = new AbortController();
    const fetch = vi.spyOn(globalThis, "fetch").mockImplementation(() => {
      controller.abort();
      return Promise.reject(new DOMException("Aborted", "AbortError"));
    });
    await expect(lookupBarcode("12345678", controller.signal)).rejects.toMatchObject({ name: "AbortError" });
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});

describe("searchProductImages", () => {
  it.each([
    ["x", null, { ok: false, error: "Enter at least 2 characters, then tap Search." }],
    ["cable", json(400, {}), { ok: false, error: "Search failed." }],
    [
      "cable",
      json(200, { results: [] }),
      { ok: true, value: { results: [], message: "No images found — try different keywords or upload a photo." } },
    ],
    ["cable", new TypeError("Failed to fetch"), { ok: false, error: "Could not reach the lookup server. Check your connection." }],
  ])("answers %s", async (query, answer, expected) => {
    const fetch = vi.spyOn(globalThis, "fetch");
    if (answer instanceof Error) fetch.mockRejectedValue(answer);
    else if (answer) fetch.mockResolvedValue(answer);
    expect(await searchProductImages(query)).toEqual(expected);
    if (!answer) expect(fetch).not.toHaveBeenCalled();
  });
});
