// A director for the demo shop (Dana Reed, PIN 8642) and a director password: the statistics and
// reports pages are a director's.
import { createRequire } from "node:module";
import { join } from "node:path";
import { env, ownerRest, repoRoot } from "../till/harness.mjs";

const bcrypt = createRequire(join(repoRoot, "web/package.json"))("bcryptjs");
export const DIRECTOR_PIN = "8642";
export const DIRECTOR_PASSWORD = "back office 7";

/** Writes to the back-end as the demo owner. */
async function ownerWrite(method, path, body) {
  const token = await fetch(`${env.backendUrl}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: env.anonKey, "Content-Type": "application/json" },
    body: JSON.stringify({ email: env.email, password: env.password }),
  }).then((r) => r.json());
  const r = await fetch(`${env.backendUrl}/rest/v1/${path}`, {
    method,
    headers: { apikey: env.anonKey, Authorization: `Bearer ${token.access_token}`, "Content-Profile": "pos", "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
}

export async function addDemoDirector() {
  const [shop] = await ownerRest("shops?select=id");
  await ownerWrite("POST", "staff", {
    shop_id: shop.id,
    name: "Dana Reed",
    first_name: "Dana",
    last_name: "Reed",
    role: "director",
    is_active: true,
    pin_code_hash: await bcrypt.hash(DIRECTOR_PIN, 10),
  });
  await ownerWrite("PATCH", `shop_settings?shop_id=eq.${shop.id}`, { director_password: await bcrypt.hash(DIRECTOR_PASSWORD, 10) });
}
