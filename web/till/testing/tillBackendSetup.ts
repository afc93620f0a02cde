// Starts a fresh local back-end in memory with one shop owner for the till's
// back-end-bound tests, and points the web client at it.
import type { TestProject } from "vitest/node";

export interface TillBackendFixture {
  email: string;
  password: string;
  shopId: string;
}

declare module "vitest" {
  export interface ProvidedContext {
    tillBackend: TillBackendFixture;
  }
}

// The back-end is its own package with its own compiler settings: load its test
// harness at run time rather than pulling it into this project's type check.
interface Harness {
  backend: { backendUrl: string; anonKey: string; webServiceUrl: string };
  shopOwner(): Promise<{ shopId: string; email: string; password: string }>;
  close(): Promise<void>;
}

const HARNESS = new URL("../../../backend/test/harness.ts", import.meta.url).pathname;

let harness: Harness | null = null;

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const { startHarness } = (await import(/* @vite-ignore */ HARNESS)) as { startHarness: () => Promise<Harness> };
  harness = await startHarness();
  const owner = await harness.shopOwner();
  Object.assign(process.env, {
    VITE_HALVORINE_BACKEND_URL: harness.backend.backendUrl,
    VITE_HALVORINE_BACKEND_ANON_KEY: harness.backend.anonKey,
    VITE_HALVORINE_WEB_SERVICE_URL: harness.backend.webServiceUrl,
  });
  project.provide("tillBackend", { email: owner.email, password: owner.password, shopId: owner.shopId });
  return async () => {
    await harness?.close();
    harness = null;
  };
}
