import { storageBoundary, typescriptFiles } from "./eslint/storageBoundary.mjs";

export default [
  { ignores: ["node_modules/**", "dist/**"] },
  ...typescriptFiles,

  // ---- Storage boundary: only web/data/ imports the database, queue, push and back-end client.
  ...storageBoundary,
];
