// The photo picker's two lists: the files picked and not stored yet (tap one to edit it), and the
// photos the record already has.
import type { StoredPhoto } from "../data/storage";

/** A picked file and the address of its preview picture. */
export interface Picked {
  file: File;
  preview: string;
}

function shownTime(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleString("en-GB", { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" });
}

export function PickedPhotoList({
  picked,
  disabled,
  onEdit,
  onRemove,
}: {
  picked: Picked[];
  disabled: boolean;
  onEdit: (index: number) => void;
  onRemove: (index: number) => void;
}) {
  if (picked.length === 0) return null;
  return (
    <ul className="photo-uploader-picked">
      {picked.map((p, i) => (
        <li key={p.preview || `${p.file.name}-${i}`}>
          <button type="button" className="photo-uploader-edit" disabled={disabled} onClick={() => onEdit(i)}>
            {p.preview && <img src={p.preview} alt="" />}
            <span>{p.file.name}</span>
            <small>Tap to edit</small>
          </button>
          <button type="button" disabled={disabled} aria-label={`Remove ${p.file.name}`} onClick={() => onRemove(i)}>
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The stored photos; without `onRemove` they cannot be removed here. */
export function StoredPhotoList({ photos, onRemove }: { photos: StoredPhoto[]; onRemove: ((path: string) => void) | null }) {
  if (photos.length === 0) return null;
  return (
    <ul className="photo-uploader-stored">
      {photos.map((photo) => (
        <li key={photo.path}>
          {photo.url ? <img src={photo.url} alt={photo.filename} /> : <span aria-label={photo.filename}>🖼</span>}
          {shownTime(photo.created_at) && <small>{shownTime(photo.created_at)}</small>}
          {onRemove && (
            <button type="button" aria-label={`Remove ${photo.filename}`} onClick={() => onRemove(photo.path)}>
              ×
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}
