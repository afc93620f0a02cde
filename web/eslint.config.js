// eslint for the web application: the shared rules, the React hooks rules and the layer rule.
// Run from the repository root: tools/lint/node_modules/.bin/eslint web (scripts/test.d/25-web-lint does).
import { fileURLToPath } from "node:url";
import { baseConfig, globals, layersPlugin, reactHooksConfig } from "../tools/lint/eslint.base.js";
import { storageBoundary } from "./eslint/storageBoundary.mjs";

const web = fileURLToPath(new URL(".", import.meta.url));

export default [
  ...baseConfig,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    ...reactHooksConfig,
  },
  {
    // Test helpers named use… set up test hooks (beforeEach/afterEach), not React hooks.
    files: ["**/*.test.{ts,tsx}", "**/testing/**", "test-setup.ts"],
    rules: { "react-hooks/rules-of-hooks": "off" },
  },
  {
    files: ["**/*.{js,mjs}", "vite.config.ts", "vitest.*.ts"],
    languageOptions: { globals: { ...globals.node } },
  },

  // ---- Layers: every folder stands on a level of the stack below; an import runs only down it, never
  // up and never to another folder of the same level, so no two folders import each other. The page
  // areas stack too: what two areas share sits in a folder below both (stock, sale).
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { layers: layersPlugin },
    rules: {
      "layers/stack": [
        "error",
        {
          root: web,
          levels: [
            ["shared"],
            ["data"],
            ["bridge"],
            ["shell", "photos", "print", "payments"],
            ["auth"],
            ["settings"],
            ["locks", "analytics", "compose"],
            ["stock", "orders", "customers"],
            ["sale"],
            ["transactions", "inventory"],
            ["repairs"],
            ["till"],
            ["records", "staff", "mail", "dashboard", "public", "setup", "admin"],
            ["frame"],
          ],
          otherLevel: 12,
          otherName: "the other page areas",
          // Build and lint tooling, static files: no level of the application.
          outside: ["eslint", "scripts", "static", "dist", "node_modules"],
        },
      ],
    },
  },

  // ---- The dashboard reads other areas' records through web/data/, never through their pages.
  {
    files: ["dashboard/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            { group: ["../*/*Page", "../*/*Page.tsx"], message: "The dashboard reads other areas through web/data/, not their pages." },
          ],
        },
      ],
    },
  },

  // ---- Storage: only web/data/ reaches the database, the queue, the push and the back-end client.
  ...storageBoundary,
];
