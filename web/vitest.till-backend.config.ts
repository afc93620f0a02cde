// The till's sale road against the local back-end: a fresh server per run.
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";

const dataConfig = fileURLToPath(new URL("./data/config.ts", import.meta.url));
const testConfig = fileURLToPath(new URL("./till/testing/backendConfig.ts", import.meta.url));

/** Points the web client's build settings at the harness's addresses, known only once it runs. */
function harnessAddresses(): Plugin {
  return {
    name: "till-harness-addresses",
    enforce: "pre",
    async resolveId(source, importer, options) {
      if (!importer || !/config(\.ts)?$/.test(source)) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved && resolved.id === dataConfig ? testConfig : null;
    },
  };
}

export default defineConfig({
  plugins: [harnessAddresses()],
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
