// The session of a till's back-end-bound test file: signed in as the run's shop owner, with this
// device's database emptied and the device online before each test.
import { inject } from "vitest";
import { db, supabase } from "../../data/testing/storage";

export function signedInTillBackend(): { shopId: string } {
  const fixture = inject("tillBackend");
  beforeAll(async () => {
    const { error } = await supabase.auth.signInWithPassword({ email: fixture.email, password: fixture.password });
    if (error) throw new Error(error.message);
  });
  beforeEach(async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    await Promise.all(db.tables.map((t) => t.clear()));
  });
  afterEach(() => vi.restoreAllMocks());
  return { shopId: fixture.shopId };
}
