// One picker for every photo the application stores: picks files, shrinks them, and stores them in
// a bucket under the shop, or keeps them on this device while offline. The calling page writes the
// records that link stored photos to its repair, item or tile.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import {
  countPendingPhotos,
  isOnline,
  photoPath,
  photoAddresses,
  queuePendingPhotos,
  removePhotoFiles,
  uploadPhotoFile,
  type PhotoBucket,
  type PhotoEntityKind,
  type StoredPhoto,
} from "../data/storage";
import { CAMERA_DENIED_TEXT, PHOTO_CAMERA, requestCameraPermission, usePermissionExplainer, type CameraAnswer } from "./camera";
import { PermissionExplainerDialog } from "./PermissionExplainerDialog";
import { PhotoEditor } from "./PhotoEditor";
import "./photos.css";
import { DEFAULT_ACCEPT, DEFAULT_MAX_FILES, filesToTake, isShrinkable, runUpload, shrinkPlan } from "./photoUpload";

/** The path under which a caller shows a photo still waiting on this device: this prefix and its queue id. */
export const PENDING_PHOTO_PREFIX = "pending-";

export interface PhotoUploaderProps {
  bucket: PhotoBucket;
  /** What the record is, so that a queued photo is linked only to its own kind of record. */
  kind: PhotoEntityKind;
  entityId: string;
  shopId: string;
  existingPhotos?: StoredPhoto[];
  maxFiles?: number;
  accept?: string;
  chooseLabel?: string;
  urlSlot?: ReactNode;
  onUploadComplete: (photos: StoredPhoto[]) => void;
  onRemove?: (path: string) => void;
  onOfflineQueued?: (count: number) => void;
  /** Shows the stored photos (and the slot) to someone who may not add or remove any. */
  readOnly?: boolean;
}

interface Picked {
  file: File;
  preview: string;
}

function previewOf(file: File): string {
  return typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : "";
}

function dropPreview(preview: string): void {
  if (preview && typeof URL.revokeObjectURL === "function") URL.revokeObjectURL(preview);
}

/** Shrinks a picture as its bucket asks; any failure keeps the file as it was. */
async function shrinkFile(bucket: PhotoBucket, file: File): Promise<File> {
  if (!isShrinkable(file.type) || typeof createImageBitmap !== "function") return file;
  try {
    const bitmap = await createImageBitmap(file);
    const plan = shrinkPlan(bucket, file.name, bitmap.width, bitmap.height, file.size);
    if (!plan) return file;
    const canvas = document.createElement("canvas");
    canvas.width = plan.width;
    canvas.height = plan.height;
    const ctx = canvas.getContext("2d");
    if (!ctx) return file;
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, plan.width, plan.height);
    ctx.drawImage(bitmap, 0, 0, plan.width, plan.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, plan.type, plan.quality));
    return blob ? new File([blob], plan.name, { type: plan.type }) : file;
  } catch {
    return file;
  }
}

/** The live view of the rear camera; "Take Photo" hands over the current frame as a JPEG file. */
function CameraView({ onShot, onFail, onClose }: { onShot: (file: File) => void; onFail: () => void; onClose: () => void }) {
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

function shownTime(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleString("en-GB", { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" });
}

export function PhotoUploader({
  bucket,
  kind,
  entityId,
  shopId,
  existingPhotos = [],
  maxFiles = DEFAULT_MAX_FILES,
  accept = DEFAULT_ACCEPT,
  chooseLabel = "Choose Files",
  urlSlot,
  onUploadComplete,
  onRemove,
  onOfflineQueued,
  readOnly = false,
}: PhotoUploaderProps) {
  const [picked, setPicked] = useState<Picked[]>([]);
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState(0);
  const [queued, setQueued] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [camera, setCamera] = useState(false);
  // The picked file open in the editor, by its place in the list.
  const [editing, setEditing] = useState<number | null>(null);
  const [, setCameraAnswer] = useState<CameraAnswer | null>(null);
  const explainer = usePermissionExplainer();
  const input = useRef<HTMLInputElement>(null);
  const pickedRef = useRef(picked);
  pickedRef.current = picked;

  useEffect(() => {
    let alive = true;
    void countPendingPhotos(shopId, entityId, kind).then((n) => alive && setQueued(n));
    return () => {
      alive = false;
    };
  }, [shopId, entityId, kind]);

  // Leaving the page drops the previews.
  useEffect(() => () => pickedRef.current.forEach((p) => dropPreview(p.preview)), []);

  const count = existingPhotos.length + picked.length;
  const full = count >= maxFiles;

  const choose = (files: FileList | null) => {
    const taken = filesToTake([...(files ?? [])], existingPhotos.length, picked.length, maxFiles);
    setPicked((list) => [...list, ...taken.map((file) => ({ file, preview: previewOf(file) }))]);
    if (input.current) input.current.value = "";
  };

  const unpick = (index: number) => {
    setEditing(null);
    unpickAt(index);
  };
  const unpickAt = (index: number) =>
    setPicked((list) => {
      dropPreview(list[index]?.preview ?? "");
      return list.filter((_, i) => i !== index);
    });

  const upload = async () => {
    if (uploading || !picked.length) return;
    setUploading(true);
    setError(null);
    const outcome = await runUpload(
      { bucket, kind, shopId, entityId, files: picked.map((p) => p.file) },
      {
        online: isOnline,
        shrink: (f) => shrinkFile(bucket, f),
        path: (shop, entity, ext) => photoPath(shop, entity, ext),
        upload: uploadPhotoFile,
        addresses: photoAddresses,
        queue: queuePendingPhotos,
        progress: setProgress,
      },
    );
    setUploading(false);
    setProgress(0);
    if (outcome.kind === "no-shop") return setError(outcome.error);
    if (outcome.kind === "nothing") return;
    picked.forEach((p) => dropPreview(p.preview));
    setPicked([]);
    if (outcome.kind === "queued") {
      setQueued((n) => n + outcome.count);
      onOfflineQueued?.(outcome.count);
      return;
    }
    if (outcome.error) setError(outcome.error);
    onUploadComplete(outcome.photos);
  };

  const takePhoto = async () => {
    if (!(await explainer.request("camera"))) return;
    const answer = await requestCameraPermission();
    setCameraAnswer(answer);
    if (answer === "denied") setError(CAMERA_DENIED_TEXT);
    if (answer === "granted") setCamera(true);
  };
  const cameraFailed = useCallback(() => {
    setCamera(false);
    setCameraAnswer("denied");
    setError(CAMERA_DENIED_TEXT);
  }, []);
  const closeCamera = useCallback(() => setCamera(false), []);
  const shot = useCallback((file: File) => {
    setPicked((list) => {
      setEditing(list.length);
      return [...list, { file, preview: previewOf(file) }];
    });
  }, []);
  const edited = (index: number, file: File) => {
    setPicked((list) =>
      list.map((p, i) => {
        if (i !== index) return p;
        dropPreview(p.preview);
        return { file, preview: previewOf(file) };
      }),
    );
    setEditing(null);
  };

  const remove = async (path: string) => {
    // A photo still waiting on this device has nothing in storage yet.
    if (path.startsWith(PENDING_PHOTO_PREFIX)) {
      setQueued((n) => Math.max(0, n - 1));
    } else {
      const failure = await removePhotoFiles(bucket, [path]);
      if (failure) console.error("Delete error:", failure);
    }
    onRemove?.(path);
  };

  return (
    <div className="photo-uploader">
      <div className="photo-uploader-buttons">
        {!readOnly && (
          <>
            <input
              ref={input}
              type="file"
              accept={accept}
              multiple
              hidden
              aria-label={chooseLabel}
              onChange={(e) => choose(e.target.files)}
            />
            <button type="button" disabled={uploading || full} onClick={() => input.current?.click()}>
              {chooseLabel}
            </button>
            <button type="button" disabled={uploading || full} onClick={() => void takePhoto()}>
              Take Photo
            </button>
          </>
        )}
        {urlSlot}
        <span className="photo-uploader-count">
          {count}/{maxFiles}
        </span>
        {queued > 0 && <span className="photo-uploader-queued">{queued} queued</span>}
      </div>
      <PermissionExplainerDialog kind="camera" open={explainer.pendingType === "camera"} allow={explainer.allow} deny={explainer.deny} />
      {camera && <CameraView onShot={shot} onFail={cameraFailed} onClose={closeCamera} />}
      {editing !== null && picked[editing] && (
        <PhotoEditor
          key={picked[editing].preview || editing}
          file={picked[editing].file}
          onApply={(file) => edited(editing, file)}
          onClose={() => setEditing(null)}
        />
      )}
      {picked.length > 0 && (
        <ul className="photo-uploader-picked">
          {picked.map((p, i) => (
            <li key={p.preview || `${p.file.name}-${i}`}>
              <button type="button" className="photo-uploader-edit" disabled={uploading} onClick={() => setEditing(i)}>
                {p.preview && <img src={p.preview} alt="" />}
                <span>{p.file.name}</span>
                <small>Tap to edit</small>
              </button>
              <button type="button" disabled={uploading} aria-label={`Remove ${p.file.name}`} onClick={() => unpick(i)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {picked.length > 0 && (
        <button type="button" disabled={uploading} onClick={() => void upload()}>
          {uploading ? `Uploading ${progress}%` : `Upload ${picked.length}`}
        </button>
      )}
      {error && (
        <p className="photo-uploader-error" role="alert">
          {error}
        </p>
      )}
      {existingPhotos.length > 0 && (
        <ul className="photo-uploader-stored">
          {existingPhotos.map((photo) => (
            <li key={photo.path}>
              {photo.url ? <img src={photo.url} alt={photo.filename} /> : <span aria-label={photo.filename}>🖼</span>}
              {shownTime(photo.created_at) && <small>{shownTime(photo.created_at)}</small>}
              {onRemove && !readOnly && (
                <button type="button" aria-label={`Remove ${photo.filename}`} onClick={() => void remove(photo.path)}>
                  ×
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
