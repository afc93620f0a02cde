import { fetchEmailBranding } from "./backendActions";
import { backendFixture, signIn } from "./testing/backendSession";

const fixture = backendFixture();

it("reads a missing e-mail branding row as none", async () => {
  await signIn(fixture.owner);
  expect(await fetchEmailBranding()).toEqual({ branding: null });
});
