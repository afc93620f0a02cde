import { saveEmailRoutes } from "./platformAdmin";

const sent: string[] = [];
vi.mock("./supabase", () => ({
  supabase: {
    from: () => ({
      upsert: (row: { purpose: string }) => ({
        select: async () => {
          sent.push(row.purpose);
          return row.purpose === "RECEIPT"
            ? { data: null, error: { message: "new row violates row-level security policy" } }
            : { data: [row], error: null };
        },
      }),
    }),
  },
}));

const route = (purpose: string) => ({ purpose, email_address: "a@pos.example", is_active: true, label: purpose, description: null });

it("stores routes one after another and stops at the first that fails, with its error", async () => {
  const result = await saveEmailRoutes(["AUTH_SIGNUP", "RECEIPT", "REPAIR_READY"].map(route));
  expect(result).toEqual({ ok: false, error: "new row violates row-level security policy" });
  expect(sent).toEqual(["AUTH_SIGNUP", "RECEIPT"]);
});
