import { describe, expect, it, vi } from "vitest";

const auth = vi.hoisted(() => ({ identities: [] as { provider: string; id: string }[], unlinked: [] as string[] }));
// The back-end's sign-in service: the account's identities, and unlinking one of them.
vi.mock("../data/storage", async (original) => {
  const real = await original<typeof import("../data/storage")>();
  return {
    ...real,
    backendAuth: {
      getUserIdentities: vi.fn(async () => ({ data: { identities: auth.identities }, error: null })),
      unlinkIdentity: vi.fn(async (identity: { id: string }) => {
        auth.unlinked.push(identity.id);
        return { data: {}, error: null };
      }),
    },
  };
});

import { linkErrorMessage, MANUAL_LINKING_DISABLED, providerReturnError, unlinkProvider } from "./linkedAccounts";
import { said } from "../shared/result";

describe("linked sign-in providers", () => {
  it.each([
    [
      "?error=server_error&error_description=Error+getting+user+email+from+external+provider",
      /^Microsoft could not provide your email address\./,
    ],
    ["?error=access_denied", /^Linking failed: access_denied\. Please check your OAuth provider configuration and try again\.$/],
    [
      "?error=x&error_description=Manual+linking+is+disabled",
      new RegExp(`^${MANUAL_LINKING_DISABLED.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`),
    ],
    ["?tab=account", null],
  ])("a return with %s reports %s", (search, expected) => {
    const text = providerReturnError(search);
    if (expected === null) expect(text).toBeNull();
    else expect(text).toMatch(expected);
  });

  it.each([
    ["MANUAL_LINKING_DISABLED by project", "Linking failed." as const, MANUAL_LINKING_DISABLED],
    [undefined, "Unlinking failed." as const, "Unlinking failed."],
    ["Provider not enabled", "Linking failed." as const, "Provider not enabled"],
  ])("the failure %j reads %j", (text, fallback, expected) => {
    expect(linkErrorMessage(text, fallback)).toBe(expected);
  });

  it.each([
    [
      "a Google-only account cannot unlink Google",
      [{ provider: "google", id: "g1" }],
      "google",
      false,
      /^You must have an email\/password login/,
    ],
    ["a provider not linked", [{ provider: "email", id: "e1" }], "azure", false, /^Identity not found\.$/],
    [
      "with an e-mail login, Microsoft is unlinked",
      [
        { provider: "email", id: "e1" },
        { provider: "azure", id: "a1" },
      ],
      "azure",
      true,
      /^Microsoft account unlinked\.$/,
    ],
  ] as const)("%s", async (_, identities, provider, ok, message) => {
    auth.identities = [...identities];
    auth.unlinked = [];
    const r = await unlinkProvider(provider);
    expect(r.ok).toBe(ok);
    expect(said(r)).toMatch(message);
    expect(auth.unlinked).toEqual(ok ? [identities.find((i) => i.provider === provider)!.id] : []);
  });
});
