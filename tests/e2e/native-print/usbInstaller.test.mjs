// The USB support installer runs as administrator, so the real program starts only the package it
// ships: on the default simulated machine it installs, and a package of the same name put there by
// someone else is refused, in the status, the install command and the print diagnosis alike.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { DesktopSession } from "../lib/desktop.mjs";

async function withProgram(machine, body) {
  const dir = mkdtempSync(join(tmpdir(), "halvorine-sim-"));
  let file = "";
  if (machine) {
    file = join(dir, "machine.json");
    writeFileSync(file, JSON.stringify(machine));
  }
  const app = await DesktopSession.start({ env: { HALVORINE_SIM_OUT: join(dir, "out"), HALVORINE_SIM_MACHINE: file } });
  try {
    await app.waitFor("return document.readyState === 'complete' && !!window.__HALVORINE__");
    await body(app);
  } finally {
    await app.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

test("the shipped installer package is offered and started", async () => {
  await withProgram(null, async (app) => {
    assert.deepEqual(await app.invoke("cmd_usb_printing_status"), {
      ok: true,
      value: { usbdk_installed: false, installer_available: true },
    });
    const installed = await app.invoke("cmd_install_usb_printing_support");
    assert.equal(installed.ok, true, installed.reason);
    assert.match(installed.value, /^USB support is installing\./);
  });
});

test("another package under the installer's name is neither offered nor started", async () => {
  const msi = "C:\\Program Files\\Halvorine POS\\resources\\drivers\\UsbDk_1.0.22_x64.msi";
  const machine = {
    program_path: "C:\\Program Files\\Halvorine POS\\halvorine-pos.exe",
    files: [{ path: msi, content: "not the package the program ships" }],
    runas: { result: 42, installs_usbdk: true },
  };
  await withProgram(machine, async (app) => {
    assert.deepEqual(await app.invoke("cmd_usb_printing_status"), {
      ok: true,
      value: { usbdk_installed: false, installer_available: false },
    });
    const refused = await app.invoke("cmd_install_usb_printing_support");
    assert.equal(refused.ok, false);
    assert.match(refused.reason, /is not the one shipped with this app, so it was not started/);
    assert.deepEqual(await app.invoke("cmd_usb_printing_status"), {
      ok: true,
      value: { usbdk_installed: false, installer_available: false },
    });
    const diagnosis = await app.invoke("cmd_windows_print_diagnose");
    assert.equal(diagnosis.ok, true, diagnosis.reason);
    assert.ok(
      diagnosis.value.lines.some((l) => /^USB support installer: .*UsbDk_1\.0\.22_x64\.msi \(refused: not the installer shipped with this app\)$/.test(l)),
      diagnosis.value.lines.join("\n"),
    );
  });
});
