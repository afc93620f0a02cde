// Starts a fresh local back-end (real PostgreSQL, real REST and auth) for the
// back-end-bound tests, with two shop owners; the first owns a second shop too.
import type { TestProject } from "vitest/node";

// The back-end's own test harness; loaded by path so the web build does not type-check the back-end.
interface Harness {
  backend: { backendUrl: string; webServiceUrl: string; anonKey: string };
  shopOwner(): Promise<{ userId: string; shopId: string; email: string; password: string }>;
  sql(text: string, params?: unknown[]): Promise<Record<string, unknown>[]>;
  close(): Promise<void>;
}
const HARNESS = new URL("../../../backend/test/harness.ts", import.meta.url).href;

export interface BackendUser {
  email: string;
  password: string;
  userId: string;
  shopId: string;
}

export interface BackendFixture {
  url: string;
  anonKey: string;
  owner: BackendUser & { otherShopId: string };
  stranger: BackendUser;
}

declare module "vitest" {
  export interface ProvidedContext {
    backend: BackendFixture;
  }
}

let harness: Harness | null = null;

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const { startHarness } = (await import(/* @vite-ignore */ HARNESS)) as { startHarness(): Promise<Harness> };
  harness = await startHarness();
  const owner = await harness.shopOwner();
  const stranger = await harness.shopOwner();
  const otherShopId = crypto.randomUUID();
  await harness.sql(`insert into pos.shops (id, name, owner_user_id) values ($1::text::uuid, 'Second shop', $2::text::uuid) returning id`, [
    otherShopId,
    owner.userId,
  ]);
  await harness.sql(`insert into pos.shop_members (shop_id, user_id, role) values ($1::text::uuid, $2::text::uuid, 'owner') returning id`, [
    otherShopId,
    owner.userId,
  ]);
  process.env.VITE_HALVORINE_BACKEND_URL = harness.backend.backendUrl;
  process.env.VITE_HALVORINE_BACKEND_ANON_KEY = harness.backend.anonKey;
  process.env.VITE_HALVORINE_WEB_SERVICE_URL = harness.backend.webServiceUrl;
  const pick = (u: Awaited<ReturnType<Harness["shopOwner"]>>): BackendUser => ({
    email: u.email,
    password: u.password,
    userId: u.userId,
    shopId: u.shopId,
  });
  project.provide("backend", {
    url: harness.backend.backendUrl,
    anonKey: harness.backend.anonKey,
    owner: { ...pick(owner), otherShopId },
    stranger: pick(stranger),
  });
  return async () => {
    await harness?.close();
    harness = null;
  };
}
