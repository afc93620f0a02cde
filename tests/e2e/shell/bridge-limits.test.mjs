import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { DesktopSession } from "../lib/desktop.mjs";

// What a broken or hostile page can put on the bridge: calls over the 16 MB cap are refused before
// anything reads them, and the window goes on answering.
let app;
before(async () => {
  app = await DesktopSession.start();
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
});
after(async () => {
  await app?.close();
});

test("a call over 16 MB is refused and a small call sent beside it is answered", async () => {
  const r = await app.run(`
    const settle = (p) => p.then((value) => ({ value }), (error) => ({ error: String(error) }));
    const bigBytes = settle(window.__HALVORINE__.invoke("cmd_native_print", new Uint8Array(50 * 1024 * 1024)));
    const bigText = settle(window.__HALVORINE__.invoke("cmd_native_print",
      { payload: { printer_name: "Star", png_b64: "A".repeat(50 * 1024 * 1024) } }));
    // A page that skips the bridge's own code and hands the relay its event directly.
    const forged = new Promise((ok) => {
      const listener = (e) => {
        const m = JSON.parse(e.detail);
        if (m.id !== 987654) return;
        document.removeEventListener("halvorine:reply", listener);
        ok({ error: m.error });
      };
      document.addEventListener("halvorine:reply", listener);
      document.dispatchEvent(new CustomEvent("halvorine:invoke",
        { detail: '{"id":987654,"cmd":"cmd_get_platform","args":{"x":"' + "B".repeat(50 * 1024 * 1024) + '"}}' }));
    });
    const small = settle(window.__HALVORINE__.invoke("cmd_get_platform"));
    return { small: await small, bigBytes: await bigBytes, bigText: await bigText, forged: await forged };`);
  assert.equal(r.ok, true, r.reason);
  assert.deepEqual(r.value.small, { value: "windows" });
  assert.match(r.value.bigBytes.error, /^Command cmd_native_print is too large: \d+ bytes \(at most 16 MB\)$/);
  assert.match(r.value.bigText.error, /^Command cmd_native_print is too large: \d+ bytes \(at most 16 MB\)$/);
  assert.match(r.value.forged.error, /^Command call is too large: \d+ bytes \(at most 16 MB\)$/);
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
