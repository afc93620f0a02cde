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
    // Safety nets only, never what a test measures: a loaded machine may be many times slower than an idle one.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
