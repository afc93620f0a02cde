// Settings → Hardware → Label Printer (desktop edition): the preset, the DeTong DP30P over USB,
// a test label and the gap feed. The choices are stored on this computer at once.
import { LabelPreview } from "../../print/LabelPreview";
import { useEffect, useState } from "react";
import { DP30_ROLL_WIDTHS, LABEL_PROFILES, getDp30pRollWidthMm, isDp30pAutoSize } from "../../print/labelSizes";
import {
  calibrate,
  chooseRollWidth,
  choosePreset,
  connectLabelUsb,
  disconnectLabel,
  loadLabelPanelValues,
  printTestLabel,
  restoreLabelConnection,
  type LabelPanelValues,
} from "../../print/labelSetup";
import { LooseSelect, Section } from "./fields";
import { NumberInput } from "./NumberInput";
import { ok, said, type Result } from "../../shared/result";

type Status = "idle" | "scanning" | "connected" | "error";
const BADGES: Record<Status, string> = { idle: "Disconnected", scanning: "Scanning…", connected: "Connected", error: "Error" };

const LANGUAGES = [
  ["zpl", "ZPL (Zebra)"],
  ["escpos", "ESC/POS (Generic)"],
  ["cpcl", "CPCL (Dymo/Citizen)"],
  ["brother", "Brother Raster"],
] as const;
const BAUDS = [9600, 19200, 38400, 57600, 115200];

export function LabelPrinterPanel({ currencyCode, shopId }: { currencyCode?: string; shopId?: string | null }) {
  const [values, setValues] = useState<LabelPanelValues>(loadLabelPanelValues);
  const [roll, setRoll] = useState(getDp30pRollWidthMm);
  const [status, setStatus] = useState<Status>("idle");
  const [message, setMessage] = useState<Result<string> | null>(null);
  const [connections, setConnections] = useState<{ type: string; name: string }[]>([]);

  useEffect(() => {
    let live = true;
    void restoreLabelConnection().then((name) => {
      if (!live || !name) return;
      setStatus("connected");
      setConnections([{ type: "Label USB", name }]);
    });
    return () => {
      live = false;
    };
  }, []);

  const connected = status === "connected";
  const isDp30p = values.presetId.startsWith("dp30p-");
  const isZpl = values.language === "zpl" && values.presetId !== "custom";

  const connect = async () => {
    if (!connected) {
      setStatus("scanning");
      setMessage(ok("Searching for DP30P via USB. Install USB support under Receipt Printer first if you have not already."));
    }
    const r = await connectLabelUsb(values, connected);
    const shown = r.ok ? ok(r.value.message) : r;
    if (connected) return setMessage(shown);
    setStatus(r.ok ? "connected" : "error");
    setMessage(shown);
    if (r.ok && r.value.name) {
      const name = r.value.name;
      setConnections((list) => [...list.filter((c) => c.type !== "Label USB"), { type: "Label USB", name }]);
    }
  };
  const disconnect = () => {
    disconnectLabel();
    setStatus("idle");
    setMessage(null);
    setConnections((list) => list.filter((c) => !c.type.startsWith("Label")));
  };

  return (
    <Section id="settings-hw-label" title="Label Printer">
      <span className="badge" data-testid="label-status">
        {BADGES[status]}
      </span>
      <p>
        The DeTong DP30P connects by USB: install USB support under Thermal Receipt Printer first, then click "Connect USB". An Android
        tablet may use the same printer over Bluetooth at the same time.
      </p>
      <LooseSelect
        label="Model Preset"
        value={values.presetId}
        options={LABEL_PROFILES.map((p) => [p.id, p.name] as const)}
        onChange={(id) => setValues((v) => choosePreset(id, v))}
      />
      {values.language === "niimbot" && <LabelPreview widthMm={values.widthMm} heightMm={values.heightMm} />}
      {isDp30pAutoSize(values.presetId) && (
        <>
          <LooseSelect
            label="Roll width (printable)"
            value={String(roll)}
            options={DP30_ROLL_WIDTHS.map((w) => [String(w), `${w} mm roll — height auto-fits content`] as const)}
            onChange={(w) => {
              setRoll(Number(w));
              setValues((v) => chooseRollWidth(Number(w), v));
            }}
          />
          <small>The label's height is trimmed to its content.</small>
        </>
      )}
      {values.presetId === "custom" && (
        <>
          <NumberInput
            label="Width (mm)"
            value={values.widthMm}
            min={10}
            max={200}
            fallback={50}
            onChange={(n) => setValues((v) => ({ ...v, widthMm: n }))}
          />
          <NumberInput
            label="Height (mm)"
            value={values.heightMm}
            min={10}
            max={200}
            fallback={30}
            onChange={(n) => setValues((v) => ({ ...v, heightMm: n }))}
          />
          <LooseSelect
            label="DPI"
            value={String(values.dpi)}
            options={[
              ["203", "203"],
              ["300", "300"],
            ]}
            onChange={(d) => setValues((v) => ({ ...v, dpi: Number(d) }))}
          />
          <LooseSelect
            label="Language"
            value={values.language}
            options={LANGUAGES}
            onChange={(l) => setValues((v) => ({ ...v, language: l as LabelPanelValues["language"] }))}
          />
          <LooseSelect
            label="Baud Rate"
            value={String(values.baudRate)}
            options={BAUDS.map((b) => [String(b), String(b)] as const)}
            onChange={(b) => setValues((v) => ({ ...v, baudRate: Number(b) }))}
          />
        </>
      )}
      <div className="settings-actions">
        {connected ? (
          <button type="button" onClick={disconnect}>
            Disconnect
          </button>
        ) : (
          <button type="button" disabled={status === "scanning"} onClick={() => void connect()}>
            Connect USB
          </button>
        )}
        <button
          type="button"
          data-testid="label-test-print"
          onClick={async () => {
            setMessage(ok("Sending test label…"));
            setMessage(await printTestLabel(values, currencyCode, shopId));
          }}
        >
          Test Print
        </button>
        {(isDp30p || isZpl) && (
          <button
            type="button"
            title={isDp30p ? "Feed to next label gap" : "Run gap calibration"}
            onClick={async () => setMessage(await calibrate(values))}
          >
            {isDp30p ? "Feed to gap" : "Calibrate"}
          </button>
        )}
      </div>
      {message && (
        <p role={message.ok ? "status" : "alert"} className={message.ok ? undefined : "till-warn"} data-testid="label-message">
          {said(message)}
        </p>
      )}
      {connections.length > 0 && (
        <>
          <h4>Active Connections</h4>
          <ul>
            {connections.map((c) => (
              <li key={`${c.type}:${c.name}`}>
                {`${c.type}: ${c.name}`}{" "}
                <button type="button" title="Remove" onClick={disconnect}>
                  ✕
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </Section>
  );
}
