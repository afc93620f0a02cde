// The storage door: only web/data/ reaches the local database, the sync queue,
// the push engine and the back-end client. Feature code uses the repositories
// and data/storage.ts; tests outside web/data/ use web/data/testing/.
//
// data/storageBoundary.test.ts lints the tree with `storageBoundary` (read by
// `typescriptFiles`), so the unit suite fails on a direct import. An eslint
// config for web/ takes the same rule as its own block: `...storageBoundary`.
// Files are read by the TypeScript parser of the one eslint install, tools/lint/.
export { ESLint, typescriptFiles } from "../../tools/lint/eslint.base.js";

const STORAGE_MODULES = ["db", "syncQueue", "syncPush", "supabase"];

const storageMessage =
  "Only web/data/ reaches the database, the queue, the push and the back-end client: use a repository or data/storage.ts (tests: data/testing/).";

/** Import patterns, as written from any folder depth, that reach storage directly. */
const storagePatterns = [
  {
    regex: `^(\\.\\./)+data/(${STORAGE_MODULES.join("|")})$`,
    message: storageMessage,
  },
  { regex: "^dexie$", message: storageMessage },
  { regex: "^@supabase/", message: storageMessage },
];

export const storageBoundary = [
  {
    files: ["**/*.ts", "**/*.tsx"],
    ignores: ["data/**", "node_modules/**", "dist/**"],
    rules: {
      "no-restricted-imports": ["error", { patterns: storagePatterns }],
    },
  },
];
