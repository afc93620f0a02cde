import { aheadOfReads } from "./readGate";
import { supabase, tableByName } from "./supabase";

const fetchMock = vi.fn<typeof fetch>();
const sentTo = (part: string) => fetchMock.mock.calls.filter(([input]) => String(input).includes(part)).length;
const settle = () => new Promise((done) => setTimeout(done, 20));

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(async () => new Response("[]", { status: 200, headers: { "Content-Type": "application/json" } }));
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe("reads held behind a watched request", () => {
  it.each([
    ["answers", (d: ReturnType<typeof deferred>) => d.resolve()],
    ["fails", (d: ReturnType<typeof deferred>) => d.reject(new Error("offline"))],
  ])("a table read waits until the request ahead %s; writes and procedures go at once", async (_, end) => {
    const ahead = deferred();
    const watched = aheadOfReads(ahead.promise).catch(() => undefined);
    const read = tableByName("inventory").select("*").eq("shop_id", "s1");
    const readDone = Promise.resolve(read);
    const write = Promise.resolve(tableByName("customers").insert({ id: "c1" }));
    const call = Promise.resolve(supabase.rpc("search_shop", { p_shop_id: "s1", p_text: "x", p_words: ["x"], p_limit: 5 }));
    await Promise.all([write, call]);
    await settle();
    expect([sentTo("/rest/v1/inventory"), sentTo("/rest/v1/customers"), sentTo("/rpc/search_shop")]).toEqual([0, 1, 1]);

    end(ahead);
    await watched;
    await readDone;
    expect(sentTo("/rest/v1/inventory")).toBe(1);
  });

  it("holds reads until every request ahead has settled, then lets later reads straight through", async () => {
    const first = deferred();
    const second = deferred();
    void aheadOfReads(first.promise);
    void aheadOfReads(second.promise);
    const held = Promise.resolve(tableByName("repairs").select("*"));
    first.resolve();
    await settle();
    expect(sentTo("/rest/v1/repairs")).toBe(0);
    second.resolve();
    await held;
    expect(sentTo("/rest/v1/repairs")).toBe(1);

    await tableByName("repairs").select("*");
    expect(sentTo("/rest/v1/repairs")).toBe(2);
  });
});
