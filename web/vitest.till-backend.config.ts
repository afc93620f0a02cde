// The till's sale road against the local back-end: a fresh server per run.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    globals: true,
    environment: "jsdom",
    include: ["{till,stock,sale}/**/*.backend.spec.ts"],
    exclude: ["node_modules/**", "dist/**"],
    globalSetup: ["./till/testing/tillBackendSetup.ts"],
    setupFiles: ["./test-setup.ts"],
    fileParallelism: false,
    // Safety nets only, never what a test measures: a loaded machine may be many times slower than an idle one.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
