import { createHash } from "node:crypto";
import { sha256Hex } from "./sha256";

describe("sha256Hex", () => {
  it.each(["", "abc", "7510halvorine", "£ and ünïcode", "x".repeat(55), "y".repeat(64), "z".repeat(1000)])(
    "matches the reference digest for %j",
    (text) => {
      expect(sha256Hex(text)).toBe(createHash("sha256").update(text, "utf8").digest("hex"));
    },
  );
});
