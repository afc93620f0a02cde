import { readFileSync } from "node:fs";
import { join } from "node:path";
import { TEXT_LIMITS } from "./textLimits";

it("holds the same length bounds as the back-end", () => {
  const sql = readFileSync(join(__dirname, "../../backend/schema/0090_text_length_bounds.sql"), "utf8");
  const bounds = (table: string) => {
    const args = new RegExp(`on pos\\.${table}\\s+for each row execute function pos_private\\.check_text_lengths\\(([^)]*)\\)`).exec(
      sql,
    )![1];
    const list = [...args.matchAll(/'([^']*)'/g)].map((m) => m[1]);
    return Object.fromEntries(list.flatMap((v, i) => (i % 2 ? [] : [[v, Number(list[i + 1])]])));
  };
  expect(bounds("inventory")).toEqual(TEXT_LIMITS.inventory);
  expect(bounds("customers")).toEqual(TEXT_LIMITS.customers);
});
