// The camera road of the barcode field: the platform's permission asked once by
// opening and closing a stream, and the decoder's formats for the shop's scan format.
import type { ScanFormat } from "../catalogue";

export type CameraPermission = "granted" | "denied" | "unavailable";

export const CAMERA_EXPLANATION = "The camera is used only to read barcodes while this window is open. Nothing is recorded or stored.";
export const CAMERA_DENIED = "Camera access is not allowed. Allow it in the system settings, or type the barcode instead.";
export const CAMERA_UNAVAILABLE = "No camera could be opened on this device. Type the barcode instead.";
const SCAN_INTERVAL_MS = 300;

const REAR_CAMERA: MediaStreamConstraints = { video: { facingMode: { ideal: "environment" } }, audio: false };

let answered: CameraPermission | null = null;

/** The platform's answer when it was asked before in this session. */
export function knownCameraPermission(): CameraPermission | null {
  return answered;
}

/** Asks the platform once, by opening and closing a stream of the rear camera. */
export async function askCameraPermission(): Promise<CameraPermission> {
  if (answered) return answered;
  const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  if (!media || typeof media.getUserMedia !== "function") return "unavailable";
  try {
    const stream = await media.getUserMedia(REAR_CAMERA);
    for (const track of stream.getTracks()) track.stop();
    answered = "granted";
  } catch (error) {
    const name = (error as { name?: unknown })?.name;
    if (name === "NotAllowedError" || name === "SecurityError") answered = "denied";
    else return "unavailable";
  }
  return answered;
}

export interface CameraScan {
  stop(): void;
}

/** Starts decoding the rear camera into the video element; each read code goes to `onCode`. */
export async function startCameraScan(video: HTMLVideoElement, format: ScanFormat, onCode: (code: string) => void): Promise<CameraScan> {
  const [{ BrowserMultiFormatReader }, { BarcodeFormat, DecodeHintType }] = await Promise.all([
    import("@zxing/browser"),
    import("@zxing/library"),
  ]);
  const linear = [
    BarcodeFormat.EAN_13,
    BarcodeFormat.EAN_8,
    BarcodeFormat.UPC_A,
    BarcodeFormat.UPC_E,
    BarcodeFormat.CODE_128,
    BarcodeFormat.CODE_39,
    BarcodeFormat.ITF,
    BarcodeFormat.CODABAR,
  ];
  const formats = format === "qr" ? [BarcodeFormat.QR_CODE] : format === "both" ? [...linear, BarcodeFormat.QR_CODE] : linear;
  const hints = new Map<unknown, unknown>([
    [DecodeHintType.POSSIBLE_FORMATS, formats],
    [DecodeHintType.TRY_HARDER, true],
  ]);
  const reader = new BrowserMultiFormatReader(hints as Map<never, unknown>, { delayBetweenScanAttempts: SCAN_INTERVAL_MS });
  const controls = await reader.decodeFromConstraints(REAR_CAMERA, video, (result) => {
    if (result) onCode(result.getText());
  });
  return { stop: () => controls.stop() };
}
