// The storage door holds: no module outside web/data/ imports the database, the
// queue, the push or the back-end client.
import { join } from "node:path";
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
