// The till's sale road against the local back-end: a fresh server per run.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    globals: true,
    environment: "jsdom",
    include: ["till/**/*.backend.spec.ts"],
    exclude: ["node_modules/**", "dist/**"],
    globalSetup: ["./till/testing/tillBackendSetup.ts"],
    setupFiles: ["./test-setup.ts"],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
