// No export that no other file uses: each one either goes back into its file or is listed
// here with the reason it stays.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { withFixtureTree } from "./fixtureTree.js";
import { unusedExports } from "../unusedExports.js";

const root = fileURLToPath(new URL("../../..", import.meta.url));

/** Exports kept though nothing imports them yet, each with why. */
const kept = {
  "web/auth/appPin.ts: setAppUnlockUntil":
    "the app lock's unlock window is set, read and cleared through one trio; the reader and the clearer are in use",
  "web/auth/appPin.ts: notifyPermissionRequest":
    "what a system permission prompt (camera, files) calls first so the app lock holds off; no such prompt is built yet",
  "web/data/backendTypes.ts: BackendRow": "generated with the back-end's types: a table's row, for an area to name",
  "web/data/backendTypes.ts: BackendInsert": "generated with the back-end's types: a table's insert, for an area to name",
  "web/data/backendTypes.ts: BackendUpdate": "generated with the back-end's types: a table's update, for an area to name",
};

test("every export of web/ and backend/src/ is used by another file, or kept with its reason", () => {
  const found = unusedExports(root, { checked: ["web", "backend/src"], users: ["web", "backend", "tests"] });
  const keys = found.map((f) => f.key);
  const unused = found.filter((f) => !(f.key in kept)).map((f) => `${f.key} (line ${f.line})`);
  assert.deepEqual(unused, [], "no other file uses these: drop the `export`, or the code when its own file does not use it either");
  const stale = Object.keys(kept).filter((key) => !keys.includes(key));
  assert.deepEqual(stale, [], "these are used elsewhere now, or gone: take them off the kept list");
});

test("the finder follows each way one file takes names from another", async () => {
  const files = {
    "web/lib/a.ts": [
      "export const named = 1, aliased = 2, viaForward = 3, viaNamespace = 4, viaSpy = 5, viaAwait = 6;",
      "export const alone = 7;",
      "export type Shape = { n: number };",
      "export function shaped(s: Shape): number { return s.n + alone; }",
      "export interface Hidden { n: number }",
      "function inner(h: Hidden) { return h; }",
      "export default inner;",
    ].join("\n"),
    "web/lib/forward.ts": 'export * from "./a";',
    "web/lib/user.ts": [
      'import { named, aliased as other } from "./a";',
      'import { viaForward } from "./forward";',
      'export const total = async () => named + other + viaForward + (await import("./a")).viaAwait;',
    ].join("\n"),
    "web/lib/user.test.ts": [
      'import * as a from "./a";',
      'import { total } from "./user";',
      "vi.spyOn(a, 'viaSpy'); a.viaNamespace; a.shaped({ n: 1 }); total();",
    ].join("\n"),
    "web/frame/loader.ts": 'export const pages = import.meta.glob("../*/*Page.tsx");',
    "web/area/ShopPage.tsx": "export function ShopPage() { return null; }\nexport const pageOnly = 1;",
    "web/vite.config.ts": "export default {};",
    "tests/e2e/bundle.ts": 'import { pages } from "../../web/frame/loader";\nconsole.log(pages);',
  };
  await withFixtureTree("unused-exports", files, async (dir) => {
    const found = unusedExports(dir, { checked: ["web"], users: ["web", "tests"] }).map((f) => f.key);
    assert.deepEqual(found, ["web/area/ShopPage.tsx: pageOnly", "web/lib/a.ts: Hidden", "web/lib/a.ts: alone", "web/lib/a.ts: default"]);
  });
});
