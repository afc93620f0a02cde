// Photos attached in the editor: a product's (kept as `inventory_photos` rows) or a tile's picture.
import { useEffect, useRef, useState } from "react";
import {
  listInventoryPhotos,
  MAX_PRODUCT_PHOTOS,
  MAX_TILE_PHOTOS,
  removeInventoryPhoto,
  uploadInventoryPhoto,
  uploadTilePicture,
  type ProductPhoto,
} from "./productPhotos";

export interface PhotoAttachProps {
  shopId: string;
  kind: "product" | "tile";
  /** The item's id, or the form's own id while the item does not exist yet. */
  ownerId: string;
  /** Load the photos already recorded for the owner. */
  existing?: boolean;
  /** The first photo uploaded becomes the picture. */
  onFirstPhoto: (url: string) => void;
}

export function PhotoAttach(props: PhotoAttachProps) {
  const [photos, setPhotos] = useState<ProductPhoto[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const max = props.kind === "product" ? MAX_PRODUCT_PHOTOS : MAX_TILE_PHOTOS;

  useEffect(() => {
    if (props.kind !== "product" || !props.existing) return;
    let live = true;
    void listInventoryPhotos(props.shopId, props.ownerId).then((list) => live && setPhotos(list));
    return () => {
      live = false;
    };
  }, [props.kind, props.existing, props.shopId, props.ownerId]);

  async function attach(files: FileList | null) {
    const file = files?.[0];
    if (!file) return;
    setBusy(true);
    setError("");
    const answer =
      props.kind === "product"
        ? await uploadInventoryPhoto(props.shopId, props.ownerId, file)
        : await uploadTilePicture(props.shopId, file);
    setBusy(false);
    if (input.current) input.current.value = "";
    if (!answer.ok) {
      setError(answer.error);
      return;
    }
    if (photos.length === 0) props.onFirstPhoto(answer.photo.url);
    setPhotos((list) => [...list, answer.photo]);
  }

  async function remove(photo: ProductPhoto) {
    if (props.kind === "product") {
      const r = await removeInventoryPhoto(props.shopId, photo.storage_path);
      if (!r.ok) {
        setError(r.error ?? "The photo could not be removed.");
        return;
      }
    }
    setPhotos((list) => list.filter((p) => p.storage_path !== photo.storage_path));
  }

  return (
    <div className="editor-photos">
      <ul className="editor-image-results">
        {photos.map((p) => (
          <li key={p.storage_path}>
            <button type="button" title="Use as the picture" onClick={() => props.onFirstPhoto(p.url)}>
              <img src={p.url} alt={p.filename} width={64} height={64} />
            </button>
            <button type="button" aria-label={`Remove ${p.filename}`} onClick={() => void remove(p)}>
              ✕
            </button>
          </li>
        ))}
      </ul>
      {photos.length < max && (
        <label className="editor-inline">
          <span className="editor-button">{busy ? "Uploading…" : "Attach"}</span>
          <input ref={input} type="file" accept="image/*" hidden disabled={busy} onChange={(e) => void attach(e.target.files)} />
        </label>
      )}
      {error && <p className="till-warn">{error}</p>}
    </div>
  );
}
