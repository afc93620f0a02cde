// The camera for photos: the platform's permission asked by opening and closing a stream, and
// the explanation that is shown before each time the camera is opened.
import { useCallback, useRef, useState } from "react";

export type CameraAnswer = "granted" | "denied" | "unavailable";
export type PermissionKind = "camera" | "bluetooth";

export const CAMERA_DENIED_TEXT =
  "Camera permission denied. Please enable camera access in your device settings to take photos and scan barcodes.";

export const PERMISSION_TEXTS: Record<PermissionKind, { title: string; description: string; why: string }> = {
  camera: {
    title: "Camera Access",
    description: "Halvorine POS needs access to your camera to scan barcodes and take photos of inventory or repairs.",
    why: "This helps you quickly add items by scanning barcodes and attach photos to repair tickets.",
  },
  bluetooth: {
    title: "Bluetooth Access",
    description: "Halvorine POS needs access to Bluetooth to connect to label and receipt printers.",
    why: "This lets you print labels and receipts wirelessly from your device.",
  },
};

/** The rear camera at an ideal 1280 × 720. */
export const PHOTO_CAMERA: MediaStreamConstraints = {
  video: { facingMode: { ideal: "environment" }, width: { ideal: 1280 }, height: { ideal: 720 } },
  audio: false,
};

/** Asks the webview's media devices for a video stream, stopped at once. */
export async function requestCameraPermission(media: MediaDevices | undefined = globalThis.navigator?.mediaDevices): Promise<CameraAnswer> {
  if (!media || typeof media.getUserMedia !== "function") return "unavailable";
  try {
    const stream = await media.getUserMedia({ video: true, audio: false });
    for (const track of stream.getTracks()) track.stop();
    return "granted";
  } catch (error) {
    const name = (error as { name?: unknown })?.name;
    return name === "NotAllowedError" || name === "PermissionDeniedError" ? "denied" : "unavailable";
  }
}

/** The explanation asked for before a permission: `request` settles true on Allow, false on Not Now. */
export function usePermissionExplainer() {
  const [pendingType, setPendingType] = useState<PermissionKind | null>(null);
  const settle = useRef<((allowed: boolean) => void) | null>(null);
  const finish = useCallback((allowed: boolean) => {
    const resolve = settle.current;
    settle.current = null;
    setPendingType(null);
    resolve?.(allowed);
  }, []);
  const request = useCallback((kind: PermissionKind) => {
    settle.current?.(false);
    setPendingType(kind);
    return new Promise<boolean>((resolve) => {
      settle.current = resolve;
    });
  }, []);
  const allow = useCallback(() => finish(true), [finish]);
  const deny = useCallback(() => finish(false), [finish]);
  return { pendingType, request, allow, deny };
}
