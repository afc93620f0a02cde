import { fetchEmailBranding, setSuperAdmin, updateEmailTemplate, updateShop } from "./platformAdmin";
import { backendFixture, signIn } from "./testing/backendSession";

const fixture = backendFixture();

it("reads a missing e-mail branding row as none", async () => {
  await signIn(fixture.owner);
  expect(await fetchEmailBranding()).toEqual({ ok: true, value: null });
});

it("answers a write that the back-end's row rules refuse or let reach no row as failed, never as done", async () => {
  await signIn(fixture.stranger);
  const results = [
    await updateShop(fixture.owner.shopId, { name: "Taken", shop_type: "retail" }),
    await setSuperAdmin(fixture.stranger.userId, true),
    await updateEmailTemplate("5e3d0000-0000-4000-8000-00000000ffff", { subject: "x", body: "<p>x</p>", is_active: true }),
  ];
  expect(results.map((r) => r.ok)).toEqual([false, false, false]);
  expect(results[1]).toEqual({ ok: false, error: "Only a platform administrator can change is_super_admin" });
});
