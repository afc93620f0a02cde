// The linter's types come from the one eslint install, tools/lint/.
import type { Linter } from "../../tools/lint/node_modules/eslint/lib/types/index.js";

export { ESLint } from "../../tools/lint/node_modules/eslint/lib/types/index.js";
export const typescriptFiles: Linter.Config[];
export const storageBoundary: Linter.Config[];
