import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { DesktopSession } from "../lib/desktop.mjs";

let app;
before(async () => {
  app = await DesktopSession.start();
});
after(async () => {
  await app?.close();
});

test("the window opens maximized on the packed index page", async () => {
  const url = await app.url();
  assert.match(url, /^halvorine:\/\/localhost\//);
  await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
  const maximized = await app.invoke("plugin:window|is_maximized");
  assert.deepEqual(maximized, { ok: true, value: true });
  const title = await app.invoke("plugin:window|title");
  assert.deepEqual(title, { ok: true, value: "Halvorine POS" });
  await app.screenshot("shell-window.png");
});

test("pages reach the native commands through the bridge", async () => {
  assert.deepEqual(await app.invoke("cmd_get_platform"), { ok: true, value: "windows" });
  assert.deepEqual(await app.invoke("cmd_reset_native_print"), { ok: true, value: null });
  assert.deepEqual(await app.invoke("cmd_definitely_not_here"), {
    ok: false,
    reason: "Command cmd_definitely_not_here not found",
  });
  assert.deepEqual(await app.invoke("plugin:window|maximize"), {
    ok: false,
    reason: "Command plugin:window|maximize not allowed by ACL",
  });
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "3.11.423" });
});

test("a page cannot forge the invoke key", async () => {
  // Whatever the page posts itself never reaches the native side with a valid key.
  const r = await app.run(`
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvorine;
    if (!handler) return "no handler in the page world";
    try { return await handler.postMessage(JSON.stringify({ key: "guess", cmd: "cmd_get_platform", origin: location.origin })); }
    catch (e) { return "refused: " + e; }`);
  assert.equal(r.ok, true);
  assert.ok(!String(r.value).includes('"ok":true'), String(r.value));
});

test("the local origin serves routes and keeps web storage", async () => {
  // A route without a trailing "/" is served from its "/{route}/index.html" page.
  await app.navigate("halvorine://localhost/forgot-password");
  await app.waitFor("return document.readyState === 'complete'");
  const page = await app.run(`return { path: location.pathname, text: document.body.innerText, origin: location.origin };`);
  assert.equal(page.ok, true);
  assert.equal(page.value.path, "/forgot-password");
  assert.equal(page.value.origin, "halvorine://localhost");
  const storage = await app.run(`
    localStorage.setItem("halvorine-e2e", "kept");
    const db = await new Promise((ok, bad) => {
      const open = indexedDB.open("halvorine-e2e", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("rows", { keyPath: "id" });
      open.onsuccess = () => ok(open.result);
      open.onerror = () => bad(open.error);
    });
    await new Promise((ok, bad) => {
      const tx = db.transaction("rows", "readwrite");
      tx.objectStore("rows").put({ id: "a", total: 12.5 });
      tx.oncomplete = ok;
      tx.onerror = () => bad(tx.error);
    });
    const row = await new Promise((ok) => {
      const get = db.transaction("rows").objectStore("rows").get("a");
      get.onsuccess = () => ok(get.result);
    });
    return { local: localStorage.getItem("halvorine-e2e"), row };`);
  assert.deepEqual(storage, { ok: true, value: { local: "kept", row: { id: "a", total: 12.5 } } });
});

// Opens the test database "halvorine-e2e-held" (one store, "rows") in the page.
const openHeldDb = `await new Promise((ok, bad) => {
  const open = indexedDB.open("halvorine-e2e-held", 1);
  open.onupgradeneeded = () => open.result.createObjectStore("rows", { keyPath: "id" });
  open.onsuccess = () => ok(open.result);
  open.onerror = () => bad(open.error);
})`;

test("a page left for another is unloaded, so its database work never holds up the next page's writes", async () => {
  await app.navigate("halvorine://localhost/forgot-password");
  await app.waitFor("return document.readyState === 'complete'");
  // The page is in the middle of a write when it is left: its transaction stays busy for as long as
  // the page runs, as a sync cycle's would.
  const held = await app.run(`
    const db = ${openHeldDb};
    window.addEventListener("pagehide", (e) => localStorage.setItem("halvorine-e2e-left-cached", String(e.persisted)));
    const tx = db.transaction("rows", "readwrite");
    const rows = tx.objectStore("rows");
    const again = () => (rows.get("a").onsuccess = again);
    rows.put({ id: "a", by: "first page" }).onsuccess = again;
    return true;`);
  assert.deepEqual(held, { ok: true, value: true });

  await app.navigate("halvorine://localhost/login");
  await app.waitFor("return document.readyState === 'complete'");
  const next = await app.run(`
    const db = ${openHeldDb};
    // A bound for the report only: a write held up by the page left behind never completes.
    const written = await new Promise((ok) => {
      const tx = db.transaction("rows", "readwrite");
      tx.objectStore("rows").put({ id: "b", by: "next page" });
      tx.oncomplete = () => ok("written");
      tx.onerror = () => ok("failed: " + tx.error);
      setTimeout(() => ok("still waiting"), 20000);
    });
    return { leftCached: localStorage.getItem("halvorine-e2e-left-cached"), written };`);
  assert.deepEqual(next, { ok: true, value: { leftCached: "false", written: "written" } });
});

test("events from the native side reach the page's listeners once", async () => {
  const r = await app.run(`
    const got = [];
    const unlisten = await window.__HALVORINE__.event.listen("halvorine-e2e", (e) => got.push(e.payload));
    await window.__HALVORINE__.event.emit("halvorine-e2e", { text: "</script><b>\\u2028" });
    for (let i = 0; i < 50 && got.length === 0; i++) await new Promise((ok) => setTimeout(ok, 20));
    await unlisten();
    await window.__HALVORINE__.event.emit("halvorine-e2e", { text: "after unlisten" });
    await new Promise((ok) => setTimeout(ok, 200));
    return got;`);
  assert.deepEqual(r, { ok: true, value: [{ text: "</script><b>\u2028" }] });
});
