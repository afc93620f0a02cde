import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { NATIVE_COMMANDS } from "./nativeCommands";

const source = (path: string) => readFileSync(join(__dirname, "..", "..", "src", path), "utf8");

describe("the native command list", () => {
  it("names the commands and failure codes the shell's dispatcher answers", () => {
    const codes = new Map([...source("core/result.h").matchAll(/constexpr std::string_view (k\w+) = "(\w+)";/g)].map((m) => [m[1], m[2]]));
    const shell = Object.fromEntries(
      [...source("main/dispatcher.h").matchAll(/\{"(cmd_\w+)", Command::\w+, (?:codes::(k\w+)|\{\})\}/g)].map((m) => [
        m[1],
        m[2] ? (codes.get(m[2]) ?? `unknown ${m[2]}`) : null,
      ]),
    );
    expect(shell).toEqual(NATIVE_COMMANDS);
  });
});
