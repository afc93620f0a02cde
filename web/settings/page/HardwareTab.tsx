// Settings → Hardware: the shop's device switches and roll width (saved with the form) and, in the
// desktop edition, this computer's receipt printer (stored on the device at once).
import { useCallback, useEffect, useState } from "react";
import { getDesktopPlatform, type PrinterListEntry, type UsbPrintingStatus } from "../../bridge/desktopBridge";
import { isDesktopShell } from "../../bridge/edition";
import {
  choosePrinter,
  clearPrintDebug,
  clearUsbRestartHint,
  copyPrintDebugReport,
  getStoredDesktopPrinter,
  getStoredDesktopPrinterKind,
  installUsbSupport,
  printTestReceipt,
  refreshUsbPrintingStatus,
  removeLeftoverStarQueue,
  rescanAndRefresh,
  PRINT_DEBUG_COPIED,
} from "../../print/hardwareSetup";
import { fail, ok, said, type Result } from "../../shared/result";
import { isLeftoverStarQueueName, isReceiptPrinter, isStarLikePrinter } from "../../print/printerRules";
import { ThermalPrintFrame } from "../../print/ThermalPrintFrame";
import type { ReceiptShopSettings } from "../../print/receiptTypes";
import { SaveButton, Section, SelectField, Toggle } from "./fields";
import { LabelPrinterPanel } from "./LabelPrinterPanel";
import type { SettingsFormState } from "./useSettingsForm";

const HARDWARE_SCAN_DELAY_MS = 50;

const SCAN_FORMATS = [
  ["barcode", "1D barcodes only (EAN, UPC, Code 128) — recommended"],
  ["qr", "QR codes only"],
  ["both", "Barcodes and QR"],
] as const;

const ROLL_WIDTHS = [
  ["58mm", "58mm (narrow)"],
  ["80mm", "80mm (standard)"],
] as const;

function useTestPrint(state: SettingsFormState, onDone: (r: Result<string>) => void) {
  const [frameHtml, setFrameHtml] = useState<string | null>(null);
  const run = useCallback(async () => {
    const outcome = await printTestReceipt(state.form as ReceiptShopSettings, (html) => setFrameHtml(html));
    onDone(outcome);
  }, [state.form, onDone]);
  const frame = frameHtml ? (
    <ThermalPrintFrame
      html={frameHtml}
      trigger
      onAfterPrint={() => setFrameHtml(null)}
      width={String(state.form.thermal_printer_width ?? "80mm")}
    />
  ) : null;
  return { run, frame };
}

export function HardwareTab({ state, active }: { state: SettingsFormState; active: boolean }) {
  const { setMessage } = state;
  const show = useCallback((r: Result<string>) => setMessage({ kind: r.ok ? "success" : "error", text: said(r) }), [setMessage]);
  const desktop = isDesktopShell();
  const testPrint = useTestPrint(state, show);
  return (
    <>
      <Section id="settings-hw-toggles" title="Devices">
        <Toggle state={state} name="barcode_scanner_enabled" label="Barcode Scanner" hint="USB/Bluetooth HID" />
        <Toggle state={state} name="printer_enabled" label="Thermal Printer" hint="Receipt printing" />
        <Toggle state={state} name="camera_scanner_enabled" label="Camera Scanner" hint="Device camera" />
        <SelectField state={state} name="product_scan_format" label="Product codes" options={SCAN_FORMATS} />
        <SelectField state={state} name="thermal_printer_width" label="Thermal Roll Width" options={ROLL_WIDTHS} />
      </Section>
      {desktop && <ReceiptPrinterPanel active={active} show={show} onTestPrint={testPrint.run} />}
      {desktop && (
        <LabelPrinterPanel
          currencyCode={typeof state.form.currency_code === "string" ? state.form.currency_code : undefined}
          shopId={typeof state.form.shop_id === "string" ? state.form.shop_id : null}
        />
      )}
      <div className="settings-actions">
        <SaveButton state={state} label="Save Hardware Settings" />
        <button type="button" onClick={() => void testPrint.run()}>
          Test Print
        </button>
      </div>
      {testPrint.frame}
    </>
  );
}

interface PanelState {
  printers: PrinterListEntry[];
  stored: string | null;
  status: UsbPrintingStatus | null;
  showRestartHint: boolean;
}

function ReceiptPrinterPanel({
  active,
  show,
  onTestPrint,
}: {
  active: boolean;
  show: (r: Result<string>) => void;
  onTestPrint: () => Promise<void>;
}) {
  const [panel, setPanel] = useState<PanelState>(() => ({
    printers: [],
    stored: getStoredDesktopPrinter(),
    status: null,
    showRestartHint: false,
  }));
  const [windows, setWindows] = useState(false);
  const [busy, setBusy] = useState(false);
  const [building, setBuilding] = useState(false);
  const [report, setReport] = useState<string | null>(null);

  const rescan = useCallback(async () => {
    const r = await rescanAndRefresh();
    setPanel({ printers: r.printers, stored: r.stored, status: r.status, showRestartHint: r.showRestartHint });
    if (r.error) show(fail(r.error));
    else if (r.message) show(ok(r.message));
  }, [show]);

  const refreshStatus = useCallback(async () => {
    const s = await refreshUsbPrintingStatus();
    setPanel((p) => ({ ...p, status: s.status, showRestartHint: s.showRestartHint }));
  }, []);

  useEffect(() => {
    void getDesktopPlatform().then((p) => setWindows(p === "windows"));
  }, []);

  // Opening the tab scans once; opening it again within the delay starts no second scan.
  useEffect(() => {
    if (!active) return;
    const timer = setTimeout(() => void rescan(), HARDWARE_SCAN_DELAY_MS);
    return () => clearTimeout(timer);
  }, [active, rescan]);

  const withBusy = async (work: () => Promise<Result<string>>, after?: () => Promise<void>) => {
    setBusy(true);
    try {
      show(await work());
      if (after) await after();
    } finally {
      setBusy(false);
    }
  };

  const testPrint = async () => {
    await onTestPrint();
    await refreshStatus();
  };

  const storedKind = getStoredDesktopPrinterKind();
  const installed = panel.status?.usbdk_installed === true;
  const receiptPrinters = panel.printers.filter((p) => isReceiptPrinter(p.name, p.kind) || isLeftoverStarQueueName(p.name));
  const hasStarQueue = panel.printers.some((p) => p.kind === "spooler" && isStarLikePrinter(p.name));
  const hasUsbEntry = panel.printers.some((p) => p.kind === "usb");
  const selected = panel.stored && receiptPrinters.some((p) => p.name === panel.stored) ? panel.stored : "";

  const installButton = (
    <button type="button" disabled={busy} onClick={() => void withBusy(installUsbSupport, refreshStatus)}>
      {busy ? "Starting…" : "Install USB support"}
    </button>
  );

  // The instruction names the scan button as it reads: "Re-scan" once printers are listed.
  const scanButton = `"${panel.printers.length > 0 ? "Re-scan" : "Scan for Printers"}"`;
  return (
    <Section id="settings-hw-usb" title="Thermal Receipt Printer">
      <span className="badge">Desktop App</span>
      <p>
        Plug the Star TSP100/TSP143 in by USB, power it on and click {scanButton}. No Star driver from the web is needed: the program brings
        its own USB support (UsbDk).
      </p>
      {panel.status && <p>{installed ? "✓ USB support installed" : "USB support not installed yet"}</p>}
      {panel.status && storedKind === "usb" && <p>Printer mode: direct USB (driverless)</p>}
      {installed && storedKind === "usb" && !hasStarQueue && (
        <p className="till-warn">
          UsbDk alone is not opening this Star. Install the Star TSP100 futurePRNT driver from Star Micronics (it creates a Windows printer
          queue), click Re-scan, select the "Star TSP" spooler queue rather than the direct USB entry, then Test Print. Use a USB 2.0 port,
          and restart once since the USB support install.
        </p>
      )}
      {panel.showRestartHint && installed && (
        <div className="till-warn" data-testid="restart-hint">
          <p>Restart your PC once after installing USB support, then unplug and replug the printer, click "Re-scan" and "Test Print".</p>
          <button
            type="button"
            onClick={() => {
              clearUsbRestartHint();
              setPanel((p) => ({ ...p, showRestartHint: false }));
            }}
          >
            I have restarted — hide this
          </button>
        </div>
      )}
      {panel.status && !installed && hasUsbEntry && (
        <p>
          One-time setup: click "Install USB support", approve the Windows admin prompt, wait about 30 seconds, restart your PC, then
          "Re-scan" and "Test Print".
        </p>
      )}
      {panel.printers.length > 0 ? (
        <>
          <label>
            Receipt printer
            <select
              value={selected}
              onChange={(e) => {
                const entry = panel.printers.find((p) => p.name === e.target.value) ?? null;
                void choosePrinter(entry).then((r) => {
                  show(r);
                  setPanel((p) => ({ ...p, stored: getStoredDesktopPrinter() }));
                });
              }}
            >
              <option value="">Select printer...</option>
              {receiptPrinters.map((p) => (
                <option key={`${p.kind ?? ""}:${p.name}`} value={p.name}>
                  {`${p.name} (${p.status})${isLeftoverStarQueueName(p.name) ? " — receipt (auto)" : ""}`}
                </option>
              ))}
            </select>
          </label>
          {panel.stored && <p>{`✓ Selected: ${panel.stored}${storedKind === "usb" ? " (direct USB)" : ""}`}</p>}
          <div className="settings-actions">
            <button type="button" onClick={() => void rescan()}>
              Re-scan
            </button>
            {installButton}
            <button type="button" disabled={!panel.stored} onClick={() => void testPrint()}>
              Test Print
            </button>
            {windows && (
              <>
                <button
                  type="button"
                  disabled={building}
                  onClick={() => {
                    setBuilding(true);
                    void copyPrintDebugReport()
                      .then((r) => {
                        if (r.ok && r.value) setReport(r.value);
                        show(r.ok ? ok(PRINT_DEBUG_COPIED) : r);
                      })
                      .finally(() => setBuilding(false));
                  }}
                >
                  {building ? "Building…" : "Copy print debug"}
                </button>
                <button
                  type="button"
                  disabled={busy}
                  title="Deletes the app's Generic/Text Halvo POS Star TSP queue if Windows still has it. Does not run on scan or print."
                  onClick={() => void withBusy(removeLeftoverStarQueue, rescan)}
                >
                  Remove Halvo Star queue
                </button>
                <button type="button" onClick={() => show(clearPrintDebug())}>
                  Clear log
                </button>
              </>
            )}
          </div>
          {windows && report && (
            <details>
              <summary>View last print debug report</summary>
              <pre data-testid="print-debug-report">{report}</pre>
            </details>
          )}
        </>
      ) : (
        <>
          <div className="settings-actions">
            <button type="button" onClick={() => void rescan()}>
              Scan for Printers
            </button>
            {installButton}
          </div>
          <p>No printers detected yet. Ensure the printer is powered on and connected via USB, then re-scan.</p>
        </>
      )}
    </Section>
  );
}
