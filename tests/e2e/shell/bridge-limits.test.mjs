import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { messageHelpers } from "../lib/bridgeMessages.mjs";
import { DesktopSession } from "../lib/desktop.mjs";

// What a broken or hostile page can put on the bridge: the limits hold on the UTF-8 bytes of the message
// the shell receives (the per-run key and the page's addresses included), every call gets an answer, and
// the window goes on answering.
let app;
let server;
let remotePage;
before(async () => {
  server = createServer((req, res) => res.end("<!doctype html><title>elsewhere</title><p>A page of another origin"));
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  remotePage = `http://127.0.0.1:${server.address().port}/page`;
  app = await DesktopSession.start();
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
  server?.close();
});

const MB16 = 16 * 1024 * 1024;
const tooLarge = (cmd) => new RegExp(`^Command ${cmd} is too large: (\\d+) bytes \\(at most 16 MB\\)$`);
const tooDeep = "Command cmd_get_platform refused: its arguments nest more than 128 levels deep";

// Each case is sent twice: through the page's bridge object, and as a bare event to the relay (a page that
// skips the bridge's own code). A refusal by size must name the size of the relay's message.
const cases = [
  ...[65535, 65536, 65537, MB16 - 1, MB16].map((total) => ({ label: `${total} bytes`, total, answer: "windows" })),
  { label: "16 MB + 1 byte", total: MB16 + 1, refusal: "cmd_get_platform" },
  { label: "16 MB, most of it three-byte text", total: MB16, unit: "\u20ac", answer: "windows" },
  { label: "16 MB + 1 byte, most of it four-byte text", total: MB16 + 1, unit: "\u{1f600}", refusal: "cmd_get_platform" },
  { label: "48 MB of three-byte text, 16 M characters", unit: "\u20ac", units: MB16, refusal: "cmd_get_platform" },
  { label: "128 levels deep", depth: 128, answer: "windows" },
  { label: "129 levels deep", depth: 129, answer: tooDeep },
  { label: "50,000 levels deep", depth: 50000, answer: tooDeep },
];

// Runs every case on the page the window shows; `answered(answer, road)` maps what a local page gets to
// what this page must get by that road.
async function runCases(answered) {
  for (const c of cases) {
    const r = await app.run(
      `${messageHelpers}
      const c = args[0];
      const cmd = "cmd_get_platform";
      const deep = c.depth ? nested(c.depth) : null;
      const call = deep ? deep.call : c.units ? { pad: c.unit.repeat(c.units) } : padded(cmd, c.total, c.unit);
      const text = deep ? deep.text : JSON.stringify(call);
      const bytes = deep ? 0 : messageBytes(cmd, call);
      // Whether the page scripts handed the call to the relay at all.
      let relayed = false;
      const seen = () => (relayed = true);
      document.addEventListener("halvorine:invoke", seen);
      const viaBridge = await settle(window.__HALVORINE__.invoke(cmd, call));
      document.removeEventListener("halvorine:invoke", seen);
      const viaEvent = await bare(cmd, text);
      const small = await settle(window.__HALVORINE__.invoke(cmd));
      return { bytes, relayed, viaBridge, viaEvent, small };`,
      c,
    );
    assert.equal(r.ok, true, `${c.label}: ${r.reason}`);
    const { bytes, relayed, viaBridge, viaEvent, small } = r.value;
    if (c.total) assert.equal(bytes, c.total, c.label);
    // The page scripts keep back what is too large or too deep; the relay and the shell refuse it again.
    assert.equal(relayed, c.answer === "windows", `${c.label}: relayed`);
    for (const [road, got] of [
      ["through the bridge", viaBridge],
      ["as a bare event", viaEvent],
    ]) {
      if (c.refusal) {
        assert.match(got.error ?? "", tooLarge(c.refusal), `${c.label} ${road}`);
        assert.equal(Number(tooLarge(c.refusal).exec(got.error)[1]), bytes, `${c.label} ${road}: the size named`);
      } else {
        const expected = answered(c.answer, road);
        assert.deepEqual(got, expected === "windows" ? { value: "windows" } : { error: expected }, `${c.label} ${road}`);
      }
    }
    const smallAnswer = answered("windows", "through the bridge");
    assert.deepEqual(small, smallAnswer === "windows" ? { value: "windows" } : { error: smallAnswer }, c.label);
  }
}

test("calls are measured in UTF-8 bytes up to 16 MB, nested at most 128 deep, and each is answered", async () => {
  await runCases((answer) => answer);
});

test("a page of another origin gets its refusals too, by its address or by its size", async () => {
  await app.navigate(remotePage);
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
  // The page scripts refuse what is too large or too deep before the shell sees it; the shell refuses the
  // rest by the page's address before it reads the arguments (so a bare event nested too deep is refused
  // by the address).
  const refusedHere = "Command cmd_get_platform not allowed by ACL";
  try {
    await runCases((answer, road) => (answer === "windows" || road === "as a bare event" ? refusedHere : answer));
  } finally {
    await app.navigate("halvorine://localhost/forgot-password");
    await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
  }
});

test("a call over 16 MB as bytes, or one that is not JSON, is refused and answered", async () => {
  const r = await app.run(`${messageHelpers}
    const n = 50 * 1024 * 1024;
    const bigBytes = await settle(window.__HALVORINE__.invoke("cmd_native_print", new Uint8Array(n)));
    const envelope = JSON.stringify({ key: "k".repeat(44), origin: location.origin, href: location.href,
      cmd: "cmd_native_print", bytes: "" });
    const bytes = encoder.encode(envelope).length + Math.ceil(n / 3) * 4;
    const notJson = await bare("cmd_get_platform", '{"x":');
    // A detail without its header line: only the id at its start says whom to answer.
    const withoutHeader = (id, rest) => new Promise((ok) => {
      const listener = (e) => {
        const m = JSON.parse(e.detail);
        if (m.id !== id) return;
        document.removeEventListener("halvorine:reply", listener);
        ok(m.error);
      };
      document.addEventListener("halvorine:reply", listener);
      document.dispatchEvent(new CustomEvent("halvorine:invoke", { detail: '{"id":' + id + ',"cmd":"cmd_get_platform",' + rest }));
    });
    const noHeader = await withoutHeader(987652, '"args":{"x":"' + "B".repeat(70000) + '"}}');
    const deepNoHeader = await Promise.all(
      [50000, 200].map((depth, i) => withoutHeader(987653 + i, '"args":' + "[".repeat(depth) + "]".repeat(depth) + "}")));
    return { bigBytes, bytes, notJson, noHeader, deepNoHeader };`);
  assert.equal(r.ok, true, r.reason);
  // Nested too deep, long or short, it is refused for its nesting.
  assert.deepEqual(r.value.deepNoHeader, Array(2).fill("Command call refused: it nests more than 128 levels deep"));
  assert.equal(r.value.bigBytes.error, `Command cmd_native_print is too large: ${r.value.bytes} bytes (at most 16 MB)`);
  assert.deepEqual(r.value.notJson, { error: "Malformed command call" });
  assert.equal(r.value.noHeader, "Command call refused: its name and addresses take more than 64 KB");
  assert.deepEqual(await app.invoke("cmd_get_platform"), { ok: true, value: "windows" });
});

test("byte arguments reach the native side as bytes", async () => {
  const r = await app.run(`
    return await window.__HALVORINE__.invoke("cmd_native_print", new Uint8Array([1, 2, 255])).then(
      (value) => ({ value }), (error) => ({ error: String(error) }));`);
  assert.deepEqual(r, {
    ok: true,
    value: {
      error:
        "invalid args `payload` for command `cmd_native_print`: command cmd_native_print expected a value for key payload but the IPC call used a bytes payload",
    },
  });
});

test("a refusal shows a long command name cut short, and an endless one not at all", async () => {
  const name = "cmd_" + "x".repeat(5000);
  assert.deepEqual(await app.invoke(name), { ok: false, reason: "Command " + name.slice(0, 80) + "\u2026 not found" });
  assert.deepEqual(await app.invoke("cmd_" + "x".repeat(100000)), {
    ok: false,
    reason: "Command call refused: its name and addresses take more than 64 KB",
  });
});
