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
import { CAMERA_DENIED_TEXT, requestCameraPermission, usePermissionExplainer, type CameraAnswer } from "./camera";
import { PermissionExplainerDialog } from "./PermissionExplainerDialog";
import { PhotoEditor } from "./PhotoEditor";
import { CameraView } from "./CameraView";
import { PickedPhotoList, StoredPhotoList, type Picked } from "./PhotoLists";
import { shrinkFile } from "./photoShrink";
import "./photos.css";
import { DEFAULT_ACCEPT, DEFAULT_MAX_FILES, filesToTake, runUpload } from "./photoUpload";

/** The path under which a caller shows a photo still waiting on this device: this prefix and its queue id. */
export const PENDING_PHOTO_PREFIX = "pending-";

interface PhotoUploaderProps {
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

function previewOf(file: File): string {
  return typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : "";
}

function dropPreview(preview: string): void {
  if (preview && typeof URL.revokeObjectURL === "function") URL.revokeObjectURL(preview);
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
      <PickedPhotoList picked={picked} disabled={uploading} onEdit={setEditing} onRemove={unpick} />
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
      <StoredPhotoList photos={existingPhotos} onRemove={onRemove && !readOnly ? (path) => void remove(path) : null} />
    </div>
  );
}
