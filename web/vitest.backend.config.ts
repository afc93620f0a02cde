// Tests of the data layer against the local back-end: a fresh server per run.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    globals: true,
    environment: "jsdom",
    include: ["**/*.backend.test.ts"],
    exclude: ["node_modules/**", "dist/**"],
    globalSetup: ["./data/testing/backendGlobalSetup.ts"],
    setupFiles: ["./test-setup.ts"],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
