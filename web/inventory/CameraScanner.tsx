// Scanning a code with the camera on the stock page: the explanation and the
// platform's permission first, then the rear camera read every 300 ms until
// the first code, which stops it and is handled as any scan.
import { useEffect, useRef, useState } from "react";
import type { ScanFormat } from "../stock/catalogue";
import {
  askCameraPermission,
  CAMERA_EXPLANATION,
  knownCameraPermission,
  startCameraScan,
  type CameraScan,
} from "../stock/editor/cameraScan";

export const CAMERA_REFUSED = "Camera permission denied. Please enable camera access in device settings.";
export const CAMERA_FAILED = "Camera access denied or unavailable.";

const HINTS: Record<ScanFormat, string> = {
  qr: "Point camera at a product QR code — barcodes are ignored.",
  both: "Point camera at barcode or QR — auto-detecting...",
  barcode: "Point camera at the product barcode — pack QR codes are ignored.",
};

export function CameraScanner(props: {
  scanFormat: ScanFormat;
  onCode: (code: string) => void;
  /** A message for the page to show for a while, and how long. */
  onMessage: (text: string, ms: number) => void;
  onClose: () => void;
}) {
  const [step, setStep] = useState<"explain" | "asking" | "scanning">(knownCameraPermission() === "granted" ? "scanning" : "explain");
  const video = useRef<HTMLVideoElement>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    if (step !== "scanning" || !video.current) return;
    let scan: CameraScan | null = null;
    let done = false;
    startCameraScan(video.current, props.scanFormat, (code) => {
      if (done) return;
      done = true;
      scan?.stop();
      latest.current.onClose();
      latest.current.onCode(code.trim());
    })
      .then((s) => {
        if (done) s.stop();
        else scan = s;
      })
      .catch(() => {
        if (done) return;
        done = true;
        latest.current.onMessage(CAMERA_FAILED, 3000);
        latest.current.onClose();
      });
    return () => {
      done = true;
      scan?.stop();
    };
  }, [step, props.scanFormat]);

  const refuse = () => {
    props.onMessage(CAMERA_REFUSED, 3000);
    props.onClose();
  };
  const allow = async () => {
    setStep("asking");
    if ((await askCameraPermission()) === "granted") setStep("scanning");
    else refuse();
  };

  return (
    <div role="dialog" aria-label="Scan with camera" className="inventory-dialog">
      {step === "scanning" ? (
        <>
          <p>{HINTS[props.scanFormat]}</p>
          <video ref={video} className="inventory-camera" muted playsInline aria-label="Camera view" />
          <button onClick={props.onClose}>Stop Camera</button>
        </>
      ) : (
        <>
          <p>{CAMERA_EXPLANATION}</p>
          <button onClick={refuse}>Not Now</button>
          <button disabled={step === "asking"} onClick={() => void allow()}>
            Allow camera
          </button>
        </>
      )}
    </div>
  );
}
