// The barcode of a product: read from the keyboard-wedge scanner, from the
// camera, or typed.
import { useEffect, useRef, useState } from "react";
import { generateShopBarcode, shouldIgnoreScan, type ScanFormat } from "../catalogue";
import { isTypingTarget, WedgeReader } from "./barcodeWedge";
import {
  askCameraPermission,
  CAMERA_DENIED,
  CAMERA_EXPLANATION,
  CAMERA_UNAVAILABLE,
  knownCameraPermission,
  startCameraScan,
  type CameraScan,
} from "./cameraScan";

export type BarcodeMode = "auto" | "camera" | "manual";

export interface BarcodeFieldProps {
  value: string;
  onChange: (code: string) => void;
  scanFormat: ScanFormat;
  required?: boolean;
  initialMode?: BarcodeMode;
  /** Barcodes already in use, so a generated one repeats none of them. */
  existingBarcodes?: (string | null | undefined)[];
}

export function BarcodeField(props: BarcodeFieldProps) {
  const [mode, setMode] = useState<BarcodeMode>(props.initialMode ?? (props.value ? "manual" : "auto"));
  const [cameraStep, setCameraStep] = useState<"explain" | "asking" | "scanning">("explain");
  const [notice, setNotice] = useState("");
  const video = useRef<HTMLVideoElement>(null);
  const ownBox = useRef<HTMLDivElement>(null);
  const { onChange, scanFormat } = props;

  useEffect(() => {
    if (mode !== "auto") return;
    const reader = new WedgeReader();
    const onKey = (e: KeyboardEvent) => {
      if (isTypingTarget(e.target, ownBox.current)) return;
      const code = reader.key(e.key, e.timeStamp || performance.now());
      if (code === null) return;
      // The scan is this field's: the till's own scanner handling must not sell it as well.
      e.preventDefault();
      e.stopImmediatePropagation();
      if (shouldIgnoreScan(code, scanFormat)) return;
      onChange(code.trim());
      setNotice("");
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [mode, onChange, scanFormat]);

  useEffect(() => {
    if (mode !== "camera" || cameraStep !== "scanning" || !video.current) return;
    let scan: CameraScan | null = null;
    let stopped = false;
    startCameraScan(video.current, scanFormat, (code) => {
      if (stopped || shouldIgnoreScan(code, scanFormat)) return;
      onChange(code.trim());
      stopped = true;
      scan?.stop();
      setMode("manual");
    })
      .then((s) => {
        if (stopped) s.stop();
        else scan = s;
      })
      .catch(() => {
        setNotice(CAMERA_UNAVAILABLE);
        setMode("manual");
      });
    return () => {
      stopped = true;
      scan?.stop();
    };
  }, [mode, cameraStep, scanFormat, onChange]);

  async function allowCamera() {
    setCameraStep("asking");
    const answer = await askCameraPermission();
    if (answer === "granted") {
      setCameraStep("scanning");
      return;
    }
    setNotice(answer === "denied" ? CAMERA_DENIED : CAMERA_UNAVAILABLE);
    setCameraStep("explain");
    setMode("manual");
  }

  const pick = (next: BarcodeMode) => {
    setNotice("");
    const known = next === "camera" ? knownCameraPermission() : null;
    if (known === "denied") {
      setNotice(CAMERA_DENIED);
      setMode("manual");
      return;
    }
    setCameraStep(known === "granted" ? "scanning" : "explain");
    setMode(next);
  };

  return (
    <div className="editor-barcode" ref={ownBox} tabIndex={-1}>
      <div className="editor-row" role="tablist" aria-label="Barcode entry">
        <button type="button" role="tab" aria-selected={mode === "auto"} onClick={() => pick("auto")}>
          <span aria-hidden="true">⌁</span> Auto-Scan
        </button>
        <button type="button" role="tab" aria-selected={mode === "camera"} onClick={() => pick("camera")}>
          <span aria-hidden="true">◉</span> Camera
        </button>
        <button type="button" role="tab" aria-selected={mode === "manual"} onClick={() => pick("manual")}>
          <span aria-hidden="true">⌨</span> Manual
        </button>
      </div>
      {mode === "auto" && (
        <p className="editor-hint" aria-live="polite">
          {props.value ? `Scanned: ${props.value}` : "Scan the product's barcode now."}
        </p>
      )}
      {mode === "camera" &&
        (cameraStep === "scanning" ? (
          <video ref={video} className="editor-camera" muted playsInline aria-label="Camera view" />
        ) : (
          <div className="editor-hint">
            <p>{CAMERA_EXPLANATION}</p>
            <button type="button" disabled={cameraStep === "asking"} onClick={() => void allowCamera()}>
              Use the camera
            </button>
          </div>
        ))}
      {mode === "manual" && (
        <div className="editor-row">
          <input
            aria-label={props.required ? "Barcode (required)" : "Barcode"}
            inputMode="numeric"
            value={props.value}
            onChange={(e) => props.onChange(e.target.value)}
          />
          <button type="button" onClick={() => props.onChange(generateShopBarcode(props.existingBarcodes ?? []))}>
            Generate
          </button>
        </div>
      )}
      {notice && <p className="till-warn">{notice}</p>}
    </div>
  );
}
