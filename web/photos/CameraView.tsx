// The camera's live view in the photo picker.
import { useEffect, useRef } from "react";
import { PHOTO_CAMERA } from "./camera";

/** The live view of the rear camera; "Take Photo" hands over the current frame as a JPEG file. */
export function CameraView({ onShot, onFail, onClose }: { onShot: (file: File) => void; onFail: () => void; onClose: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  useEffect(() => {
    let alive = true;
    navigator.mediaDevices
      .getUserMedia(PHOTO_CAMERA)
      .then((s) => {
        if (!alive) return s.getTracks().forEach((t) => t.stop());
        stream.current = s;
        if (video.current) {
          video.current.srcObject = s;
          void video.current.play();
        }
      })
      .catch((error) => {
        console.error("Camera error:", error);
        if (alive) onFail();
      });
    return () => {
      alive = false;
      stream.current?.getTracks().forEach((t) => t.stop());
    };
  }, [onFail]);
  const shoot = () => {
    const v = video.current;
    const canvas = document.createElement("canvas");
    canvas.width = v?.videoWidth || 1280;
    canvas.height = v?.videoHeight || 720;
    if (v) canvas.getContext("2d")?.drawImage(v, 0, 0, canvas.width, canvas.height);
    canvas.toBlob(
      (blob) => {
        if (blob) onShot(new File([blob], `camera-${Date.now()}.jpg`, { type: "image/jpeg" }));
        onClose();
      },
      "image/jpeg",
      0.92,
    );
  };
  return (
    <div className="photo-uploader-camera" role="dialog" aria-label="Camera">
      <video ref={video} playsInline muted />
      <button type="button" onClick={shoot}>
        Take Photo
      </button>
      <button type="button" onClick={onClose}>
        Cancel
      </button>
    </div>
  );
}
