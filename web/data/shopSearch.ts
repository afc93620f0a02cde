// The back-end's search across one shop: one call answers the repairs, stock, customers and sales
// that hold the typed text (its characters match literally), each section newest first (stock by
// name) and at most `limit` rows; a caller outside the shop gets empty sections.
import type { Tables } from "./rows";
import { aheadOfReads } from "./readGate";
import { supabase, withNetworkTimeout } from "./supabase";

export interface ShopSearchRows {
  repairs: Tables<"repairs">[];
  stock: Tables<"inventory">[];
  customers: Tables<"customers">[];
  transactions: Tables<"transactions">[];
}

/**
 * `words` are the text's words, all of which a repair must hold when there are several. Someone waits
 * for the answer, so the page's table reads hold back until it comes; `signal` withdraws a search
 * whose text has changed, so that only the latest is out.
 */
export async function searchShopRows(
  shopId: string,
  text: string,
  words: string[],
  limit: number,
  timeoutMs: number,
  signal?: AbortSignal,
): Promise<ShopSearchRows> {
  let call = supabase.rpc("search_shop", { p_shop_id: shopId, p_text: text, p_words: words, p_limit: limit });
  if (signal) call = call.abortSignal(signal);
  const { data, error } = await aheadOfReads(withNetworkTimeout(call, timeoutMs));
  if (error) throw new Error(error.message);
  const answer = (data ?? {}) as Record<string, unknown>;
  const section = (name: keyof ShopSearchRows) => (Array.isArray(answer[name]) ? answer[name] : []);
  return {
    repairs: section("repairs") as ShopSearchRows["repairs"],
    stock: section("stock") as ShopSearchRows["stock"],
    customers: section("customers") as ShopSearchRows["customers"],
    transactions: section("transactions") as ShopSearchRows["transactions"],
  };
}
