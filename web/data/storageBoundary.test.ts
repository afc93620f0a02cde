// The storage door holds: no module outside web/data/ imports the database, the
// queue, the push or the back-end client. And the folders stack: no two folders
// import each other, directly or round a circle.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { ESLint, storageBoundary, typescriptFiles } from "../eslint/storageBoundary.mjs";

const web = join(__dirname, "..");

function linter(): ESLint {
  return new ESLint({
    cwd: web,
    overrideConfigFile: true,
    overrideConfig: [{ ignores: ["node_modules/**", "dist/**"] }, ...typescriptFiles, ...storageBoundary],
  });
}

describe("storage boundary", () => {
  it("no module outside web/data/ imports storage directly", { timeout: 120_000 }, async () => {
    const results = await linter().lintFiles(["**/*.ts", "**/*.tsx"]);
    // A file that cannot be read is a file not checked, so parse failures count too.
    const found = results.flatMap((r) =>
      r.messages
        .filter((m) => m.ruleId === "no-restricted-imports" || m.fatal)
        .map((m) => `${r.filePath.slice(web.length + 1)}:${m.line} ${m.message}`),
    );
    expect(found).toEqual([]);
  });

  it.each([
    ["till/x.ts", 'import { db } from "../data/db";', true],
    ["till/editor/x.ts", 'import { supabase } from "../../data/supabase";', true],
    ["auth/x.tsx", 'import { queueSyncOperation } from "../data/syncQueue";', true],
    ["settings/x.ts", 'import Dexie from "dexie";', true],
    ["till/x.ts", 'import { repositories } from "../data/storage";', false],
    ["till/x.test.ts", 'import { db } from "../data/testing/storage";', false],
    ["data/x.ts", 'import { db } from "./db";', false],
  ])("%s: %s → refused %s", async (file, source, refused) => {
    const [result] = await linter().lintText(source, { filePath: join(web, file) });
    expect(result.messages.some((m) => m.ruleId === "no-restricted-imports")).toBe(refused);
  });
});

/** Each top folder of web/ and the top folders its modules import (relative imports only). */
function folderImports(): Map<string, Set<string>> {
  const skip = new Set(["node_modules", "dist", "eslint", "scripts", "static"]);
  const graph = new Map<string, Set<string>>();
  const specifier = /(?:\bfrom|\bimport)\s*\(?\s*["'](\.{1,2}\/[^"']+)["']/g;
  for (const top of readdirSync(web, { withFileTypes: true })) {
    if (!top.isDirectory() || skip.has(top.name)) continue;
    const targets = new Set<string>();
    for (const file of readdirSync(join(web, top.name), { recursive: true, encoding: "utf8" })) {
      if (!/\.tsx?$/.test(file)) continue;
      const path = join(web, top.name, file);
      for (const [, spec] of readFileSync(path, "utf8").matchAll(specifier)) {
        const [to] = relative(web, resolve(dirname(path), spec)).split(sep);
        if (to !== top.name && !to.startsWith("..") && !skip.has(to)) targets.add(to);
      }
    }
    graph.set(top.name, targets);
  }
  return graph;
}

describe("folder stack", () => {
  it("no folder reaches itself through the folders it imports", () => {
    const graph = folderImports();
    const circles: string[] = [];
    // Depth-first from each folder; a path back to where it started is a pair or a circle.
    for (const start of graph.keys()) {
      const seen = new Set<string>();
      const walk = (folder: string, path: string[]): void => {
        for (const next of graph.get(folder) ?? []) {
          if (next === start) circles.push([...path, next].join(" → "));
          else if (!seen.has(next)) {
            seen.add(next);
            walk(next, [...path, next]);
          }
        }
      };
      walk(start, [start]);
    }
    expect(circles).toEqual([]);
  });
});
