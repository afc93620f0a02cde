// The director password's "Forgot password?" against the local back-end: the account's own login
// password proves who asks, and the new password shown once is the one that then unlocks Reports.
import "fake-indexeddb/auto";
import { backendFixture, signIn } from "../data/testing/backendSession";
import { resetDirectorPassword, saveDirectorPassword, verifyDirectorPassword } from "./accountSecurity";
import { fetchShopSettingsRow } from "./shopSettingsRead";

const fixture = backendFixture();
const shopId = fixture.owner.shopId;

beforeAll(async () => {
  await signIn(fixture.owner);
});

async function storedHash(): Promise<unknown> {
  const row = await fetchShopSettingsRow(shopId);
  if (!row.ok) throw new Error(row.error);
  return row.value?.director_password;
}

describe("resetting a forgotten director password", () => {
  it("needs the main login password, then stores a new 8-character password that verifies", async () => {
    expect((await saveDirectorPassword(shopId, null, "forgotten", "forgotten")).ok).toBe(true);
    const before = await storedHash();

    expect(await resetDirectorPassword(shopId, fixture.owner.email, "")).toEqual({
      ok: false,
      error: "Enter your main login password to confirm identity.",
    });
    expect(await resetDirectorPassword(shopId, fixture.owner.email, "not-the-password")).toEqual({
      ok: false,
      error: "Main password incorrect. Cannot reset director password.",
    });
    expect(await storedHash()).toBe(before);

    const reset = await resetDirectorPassword(shopId, fixture.owner.email, fixture.owner.password);
    expect(reset.ok).toBe(true);
    const fresh = /reset to: ([0-9a-z]{8}) — please change it immediately\.$/.exec(reset.ok ? reset.value : "")?.[1];
    expect(fresh).toBeDefined();
    const after = await storedHash();
    expect(after).not.toContain(fresh!);
    expect(await verifyDirectorPassword(fresh!, after)).toBe(true);
    expect(await verifyDirectorPassword("forgotten", after)).toBe(false);
  });
});
