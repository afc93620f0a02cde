// No circle of modules in web/: what two modules both need sits in a module below both.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { withFixtureTree } from "./fixtureTree.js";
import { moduleCycles } from "../cycles.js";

const root = fileURLToPath(new URL("../../..", import.meta.url));

test("no two modules of web/ import each other, directly or round a ring", async () => {
  const circles = (await moduleCycles(root, ["web"])).map((ring) => ring.join(" → "));
  assert.ok(
    circles.length === 0,
    `these files import each other in a circle; move what they share into a module that they all import:\n${circles.join("\n")}`,
  );
});

test("the finder names each circle's files in import order, through every kind of import, and nothing else", async () => {
  const files = {
    // A ring of three through a re-export and a type-only import.
    "web/print/templates.ts": 'import { render } from "./render";\nexport type Shape = number;\nexport const templates = () => render;',
    "web/print/render.ts": 'export { send as render } from "./printer";',
    "web/print/printer.ts": 'import type { Shape } from "./templates";\nexport const send = (s?: Shape) => s;',
    // Two files that import each other, one of them lazily.
    "web/till/Tab.tsx": 'import { Chart } from "./Chart";\nexport const Tab = () => Chart;',
    "web/till/Chart.tsx": 'export const Chart = async () => (await import("./Tab")).Tab;',
    // Files that share a module below them form no circle.
    "web/stock/a.ts": 'import { base } from "./base";\nexport const a = base;',
    "web/stock/b.ts": 'import { base } from "./base";\nimport { a } from "./a";\nexport const b = base + a;',
    "web/stock/base.ts": "export const base = 1;",
  };
  await withFixtureTree("module-cycles", files, async (dir) => {
    const circles = (await moduleCycles(dir, ["web"])).map((ring) => ring.join(" → "));
    assert.deepEqual(circles, [
      "web/print/printer.ts → web/print/templates.ts → web/print/render.ts → web/print/printer.ts",
      "web/till/Chart.tsx → web/till/Tab.tsx → web/till/Chart.tsx",
    ]);
  });
});
