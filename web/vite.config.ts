import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "/",
  // Files copied into the build as they are; web/public/ holds the public pages' code.
  publicDir: "static",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 3000, strictPort: true },
  test: {
    globals: true,
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    // *.backend.test.ts need the local back-end: vitest.backend.config.ts runs them.
    exclude: ["node_modules/**", "dist/**", "e2e/**", "**/*.backend.test.ts"],
    setupFiles: ["./test-setup.ts"],
    // Safety nets only, never what a test measures: a loaded machine may be many times slower than an idle one.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
