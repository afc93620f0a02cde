// A throw-away source tree for a check's own test: the files are written below a fresh folder,
// the check runs on it, and the folder goes whatever the check did.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

/** Writes `files` (path → text) below a new folder, gives the folder to `check`, then removes it. */
export async function withFixtureTree(name, files, check) {
  const dir = mkdtempSync(join(tmpdir(), `${name}-`));
  try {
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(dir, path)), { recursive: true });
      writeFileSync(join(dir, path), text);
    }
    return await check(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
