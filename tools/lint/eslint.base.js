// The lint rules that web/ and backend/ share. Each folder's eslint.config.js adds its own
// environment and rules to these. The parser reads TypeScript through the TypeScript 5 that
// this folder installs, apart from the TypeScript that builds the code.
import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export { globals };
export { layersPlugin } from "./layers.js";

const unusedButNamed = {
  argsIgnorePattern: "^_",
  varsIgnorePattern: "^_",
  caughtErrorsIgnorePattern: "^_",
  destructuredArrayIgnorePattern: "^_",
};

export const baseConfig = [
  { ignores: ["**/node_modules/**", "**/dist/**", "**/*.d.ts"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", unusedButNamed],
      // A variable given a first value that every path then replaces reads as the variable's type and default.
      "no-useless-assignment": "off",
    },
  },
];

/** The React hooks rules for files that hold components and hooks. */
export const reactHooksConfig = {
  plugins: { "react-hooks": reactHooks },
  rules: {
    "react-hooks/rules-of-hooks": "error",
    "react-hooks/exhaustive-deps": "error",
  },
};

/** The linter itself, for checks that lint from a test (web/data/storageBoundary.test.ts). */
export { ESLint } from "eslint";

/** How TypeScript and TSX files are read where a config takes only the import rules. */
export const typescriptFiles = [{ files: ["**/*.ts", "**/*.tsx"], languageOptions: { parser: tseslint.parser } }];
