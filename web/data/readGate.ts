// Someone waiting on screen goes first: while a request they wait for is out (the shop-wide search),
// the page's other reads of the back-end's tables start only once it has its answer. The back-end
// answers one query at a time on the local stand-in and shares its time on the hosted one, so a page
// of a pull sent beside the search would make the search wait its turn. Writes and procedures are
// never held (a sale's push is not a read to put off), and a held read waits no longer than the
// request ahead of it, which its caller bounds with a time-out.

let ahead = 0;
let opened: Promise<void> = Promise.resolve();
let open: () => void = () => undefined;

/** `request` goes ahead of the page's table reads until it settles (either way). */
export function aheadOfReads<T>(request: PromiseLike<T>): Promise<T> {
  if (ahead++ === 0) opened = new Promise((done) => (open = done));
  const settle = () => {
    if (--ahead === 0) open();
  };
  const settled = Promise.resolve(request);
  settled.then(settle, settle);
  return settled;
}

function isTableRead(input: RequestInfo | URL, init?: RequestInit): boolean {
  const method = (init?.method ?? (input instanceof Request ? input.method : "GET")).toUpperCase();
  if (method !== "GET" && method !== "HEAD") return false;
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  return url.includes("/rest/v1/") && !url.includes("/rest/v1/rpc/");
}

/** Resolves when the request may leave: at once, or for a table read once what is ahead has settled. */
export function readsTurn(input: RequestInfo | URL, init?: RequestInit): Promise<void> | null {
  return ahead > 0 && isTableRead(input, init) ? opened : null;
}
