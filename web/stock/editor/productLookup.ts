// Product suggestions for a barcode and pictures for a product name, both from
// the web service. Answers are records; only an abort is thrown.
import { getApiBaseUrl, getApiBearerHeader, readJson } from "../../data/webService";
import { roundMoney } from "../../shared/money";
import { fail, ok, type Result } from "../../shared/result";

export interface BarcodeSuggestion {
  id: string;
  title: string;
  imageUrl: string | null;
  brand: string | null;
  source: string | null;
  priceHint: number | null;
}

export interface BarcodeLookupResult {
  barcode: string;
  suggestions: BarcodeSuggestion[];
  message: string | null;
}

export const LOOKUP_TOO_SHORT = "Barcode too short to look up.";
export const LOOKUP_UNREACHABLE = "Could not reach the lookup server. Check your connection, or enter the product name manually.";
export const LOOKUP_NOT_DEPLOYED =
  "Product lookup is not available on this server build yet. Enter the name manually, or update the app after the next deploy.";
const RETRY_DELAY_MS = 400;

function isAbort(error: unknown): boolean {
  return !!error && typeof error === "object" && (error as { name?: unknown }).name === "AbortError";
}

function wait(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal?.addEventListener(
      "abort",
      () => {
        clearTimeout(timer);
        reject(new DOMException("Aborted", "AbortError"));
      },
      { once: true },
    );
  });
}

async function getJson(path: string, signal?: AbortSignal): Promise<Response> {
  return fetch(`${getApiBaseUrl()}${path}`, {
    method: "GET",
    headers: await getApiBearerHeader(),
    credentials: "omit",
    cache: "no-store",
    signal,
  });
}

const str = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function toSuggestion(raw: unknown, i: number): BarcodeSuggestion | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  const title = str(r.title);
  if (!title) return null;
  const price = Number(r.priceHint);
  return {
    id: str(r.id) ?? `suggestion-${i}`,
    title,
    imageUrl: str(r.imageUrl),
    brand: str(r.brand),
    source: str(r.source),
    priceHint: r.priceHint !== null && r.priceHint !== undefined && Number.isFinite(price) ? price : null,
  };
}

/** Suggestions for a barcode. Fewer than 8 digits asks nothing; a dropped request is tried once more. */
export async function lookupBarcode(barcode: string, signal?: AbortSignal): Promise<BarcodeLookupResult> {
  const digits = String(barcode ?? "").replace(/\D/g, "");
  if (digits.length < 8) return { barcode: digits, suggestions: [], message: LOOKUP_TOO_SHORT };
  const path = `/api/barcode-lookup?barcode=${encodeURIComponent(digits)}`;
  let res: Response;
  try {
    res = await getJson(path, signal);
  } catch (error) {
    if (isAbort(error) || signal?.aborted) throw error;
    try {
      await wait(RETRY_DELAY_MS, signal);
      res = await getJson(path, signal);
    } catch (again) {
      if (isAbort(again) || signal?.aborted) throw again;
      return { barcode: digits, suggestions: [], message: LOOKUP_UNREACHABLE };
    }
  }
  if (res.status === 404) return { barcode: digits, suggestions: [], message: LOOKUP_NOT_DEPLOYED };
  const body = await readJson(res);
  if (!res.ok) return { barcode: digits, suggestions: [], message: str(body.error) ?? `Lookup failed (${res.status})` };
  const list = Array.isArray(body.suggestions) ? body.suggestions : [];
  return {
    barcode: str(body.barcode) ?? digits,
    suggestions: list.map(toSuggestion).filter((s): s is BarcodeSuggestion => !!s),
    message: str(body.message),
  };
}

/** The first positive price hint, to the penny, or null. */
export function firstPriceHint(suggestions: BarcodeSuggestion[]): number | null {
  const hit = suggestions.find((s) => (s.priceHint ?? 0) > 0);
  return hit ? roundMoney(hit.priceHint as number) : null;
}

export interface ImageResult {
  url: string;
  thumbnail: string;
  title: string;
}

/** The images found, with a note when there are none. */
export type ImageSearchAnswer = Result<{ results: ImageResult[]; message: string | null }>;

const IMAGE_QUERY_TOO_SHORT = "Enter at least 2 characters, then tap Search.";

export async function searchProductImages(query: string, signal?: AbortSignal): Promise<ImageSearchAnswer> {
  const q = query.trim();
  if (q.length < 2) return fail(IMAGE_QUERY_TOO_SHORT);
  let res: Response;
  try {
    res = await getJson(`/api/image-search?q=${encodeURIComponent(q)}`, signal);
  } catch (error) {
    if (isAbort(error)) throw error;
    return fail("Could not reach the lookup server. Check your connection.");
  }
  const body = await readJson(res);
  if (!res.ok) return fail(str(body.error) ?? "Search failed.");
  const results = (Array.isArray(body.results) ? body.results : [])
    .map((r) => (r && typeof r === "object" ? (r as Record<string, unknown>) : {}))
    .filter((r) => str(r.url))
    .map((r) => ({ url: String(r.url), thumbnail: str(r.thumbnail) ?? String(r.url), title: str(r.title) ?? "" }));
  return ok({
    results,
    message: results.length ? null : (str(body.message) ?? "No images found — try different keywords or upload a photo."),
  });
}
