import type { Linter } from "eslint";

export const typescriptFiles: Linter.Config[];
export const storageBoundary: Linter.Config[];
