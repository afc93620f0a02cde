// The photo uploader as each kind of record uses it: photos linked to a repair
// or a stock item through their link records, a till tile's pictures and the
// shop's logo, whose addresses the calling page keeps on the record itself.
// Pages mount these rather than the bare uploader, so that each photo is stored
// in its own bucket and queued offline under its own kind of record.
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  dropPendingPhoto,
  forgetLinkedPhoto,
  loadLinkedPhotos,
  pendingPhotosOf,
  recordLinkedPhotos,
  type LinkedPhotoKind,
  type StoredPhoto,
} from "../data/storage";
import { PENDING_PHOTO_PREFIX, PhotoUploader } from "./PhotoUploader";

const plural = (n: number) => `${n} photo${n === 1 ? "" : "s"}`;

export interface LinkedPhotosProps {
  kind: LinkedPhotoKind;
  shopId: string;
  /** The repair's (or the intake draft's) id, or the stock item's. */
  ownerId: string;
  maxFiles?: number;
  chooseLabel?: string;
  urlSlot?: ReactNode;
  title?: string;
  onMessage?: (text: string, tone?: "error") => void;
  /** Told the stored photos after each change, e.g. to show the first one as the item's picture. */
  onPhotos?: (photos: StoredPhoto[]) => void;
  /** Lists the photos without adding or removing any (staff who may not edit the record). */
  readOnly?: boolean;
}

/** Photos of a record with a link table: uploads write their link records, removals delete them. */
export function LinkedPhotos({
  kind,
  shopId,
  ownerId,
  maxFiles,
  chooseLabel,
  urlSlot,
  title = "Photos",
  onMessage,
  onPhotos,
  readOnly,
}: LinkedPhotosProps) {
  const [photos, setPhotos] = useState<StoredPhoto[]>([]);
  const waiting = useWaitingPhotos(kind, shopId, ownerId);
  const bucket = kind === "repair" ? "repair-photos" : "inventory-photos";

  // Which reading the list shows; until the current one is in, the list says it is busy.
  const reading = `${kind}|${shopId}|${ownerId}|${waiting.round}`;
  const [read, setRead] = useState("");
  useEffect(() => setPhotos([]), [kind, shopId, ownerId]);
  useEffect(() => {
    let alive = true;
    if (shopId && ownerId)
      void loadLinkedPhotos(kind, shopId, ownerId).then((list) => {
        if (!alive) return;
        setPhotos(list);
        setRead(reading);
      });
    return () => {
      alive = false;
    };
    // Read again whenever the waiting photos are (once back online they become stored ones).
  }, [kind, shopId, ownerId, reading]);
  const busy = (!!shopId && !!ownerId && read !== reading) || !waiting.loaded;

  // The caller is told outside React's state updater: a page updating itself from there would do so mid-render.
  const latest = useRef(photos);
  latest.current = photos;
  const change = (next: (list: StoredPhoto[]) => StoredPhoto[]) => {
    const out = next(latest.current);
    latest.current = out;
    setPhotos(out);
    onPhotos?.(out);
  };

  const stored = async (added: StoredPhoto[]) => {
    if (!added.length) return;
    change((list) => [...list, ...added.map((p) => ({ ...p, created_at: new Date().toISOString() }))]);
    const failure = await recordLinkedPhotos(kind, shopId, ownerId, added);
    if (failure) onMessage?.(`Photos stored but not linked: ${failure}`, "error");
    else onMessage?.("Photos uploaded.");
  };

  const removed = async (path: string) => {
    if (path.startsWith(PENDING_PHOTO_PREFIX)) return waiting.drop(path);
    change((list) => list.filter((p) => p.path !== path));
    const failure = await forgetLinkedPhoto(kind, shopId, path);
    if (failure) onMessage?.(failure, "error");
  };

  return (
    <section className="repair-photos" aria-label={title || "Photos"} aria-busy={busy}>
      {title && <h3>{title}</h3>}
      <PhotoUploader
        bucket={bucket}
        kind={kind}
        entityId={ownerId}
        shopId={shopId}
        existingPhotos={[...photos, ...waiting.photos]}
        maxFiles={maxFiles}
        chooseLabel={chooseLabel}
        urlSlot={urlSlot}
        readOnly={readOnly}
        onUploadComplete={(added) => void stored(added)}
        onRemove={(path) => void removed(path)}
        onOfflineQueued={(n) => {
          waiting.reload();
          onMessage?.(`${plural(n)} queued for upload (offline).`);
        }}
      />
    </section>
  );
}

/**
 * The record's photos still waiting on this device, shown after the stored
 * ones by a local address under the path "pending-" and their queue id.
 */
function useWaitingPhotos(kind: LinkedPhotoKind, shopId: string, ownerId: string) {
  const [photos, setPhotos] = useState<StoredPhoto[]>([]);
  const [round, setRound] = useState(0);
  const reading = `${kind}|${shopId}|${ownerId}|${round}`;
  const [read, setRead] = useState("");
  useEffect(() => {
    let alive = true;
    const addresses: string[] = [];
    void pendingPhotosOf(shopId, ownerId, kind).then((rows) => {
      if (!alive) return;
      setRead(reading);
      setPhotos(
        rows.map((p) => {
          const url = typeof URL.createObjectURL === "function" && p.blob instanceof Blob ? URL.createObjectURL(p.blob) : null;
          if (url) addresses.push(url);
          return { path: `${PENDING_PHOTO_PREFIX}${p.id}`, url, filename: p.filename, created_at: p.createdAt };
        }),
      );
    });
    // Back online, the queue uploads them: read again a little later.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const later = () => {
      clearTimeout(timer);
      timer = setTimeout(() => alive && setRound((n) => n + 1), 5_000);
    };
    window.addEventListener("online", later);
    return () => {
      alive = false;
      clearTimeout(timer);
      window.removeEventListener("online", later);
      for (const url of addresses) URL.revokeObjectURL(url);
    };
  }, [kind, shopId, ownerId, round, reading]);
  return {
    photos,
    round,
    loaded: read === reading,
    reload: () => setRound((n) => n + 1),
    drop: async (path: string) => {
      await dropPendingPhoto(shopId, path.slice(PENDING_PHOTO_PREFIX.length));
      setRound((n) => n + 1);
    },
  };
}

/** The storage path of an address of the "shop-assets" bucket, when it is one. */
export function shopAssetPath(url: string): string | null {
  const marker = "/shop-assets/";
  const at = url.indexOf(marker);
  if (at < 0) return null;
  const path = decodeURIComponent(url.slice(at + marker.length).split("?")[0]);
  return path || null;
}

const asStored = (urls: readonly string[]): StoredPhoto[] =>
  urls.filter(Boolean).map((url) => ({ path: shopAssetPath(url) ?? url, url, filename: url.split("/").pop()?.split("?")[0] ?? "" }));

export interface AddressPhotosProps {
  shopId: string;
  /** The addresses the record holds now. */
  urls: readonly string[];
  /** Told the record's new addresses; the page saves them on the record. */
  onChange: (urls: string[]) => void;
  onOfflineQueued?: (count: number) => void;
}

/** A till tile's pictures (at most 3) in "shop-assets"; one picked offline goes on the tile when the queue uploads it. */
export function TilePhotos({ shopId, tileId, urls, onChange, onOfflineQueued }: AddressPhotosProps & { tileId: string }) {
  return (
    <PhotoUploader
      bucket="shop-assets"
      kind="tile"
      entityId={tileId}
      shopId={shopId}
      maxFiles={3}
      existingPhotos={asStored(urls)}
      onUploadComplete={(added) => onChange([...urls, ...added.map((p) => p.url ?? "").filter(Boolean)])}
      onRemove={(path) => onChange(urls.filter((u) => (shopAssetPath(u) ?? u) !== path))}
      onOfflineQueued={onOfflineQueued}
    />
  );
}

/**
 * The shop's logo (one picture, "shop-assets", record "logo"). Online the new
 * address goes to `onChange` for the settings form to save; a logo picked
 * offline is uploaded later and written to the shop's settings by the sync.
 */
export function ShopLogoUploader({ shopId, urls, onChange, onOfflineQueued }: AddressPhotosProps) {
  return (
    <PhotoUploader
      bucket="shop-assets"
      kind="logo"
      entityId="logo"
      shopId={shopId}
      maxFiles={1}
      chooseLabel="Choose Logo"
      existingPhotos={asStored(urls)}
      onUploadComplete={(added) => added[0]?.url && onChange([added[0].url])}
      onRemove={() => onChange([])}
      onOfflineQueued={onOfflineQueued}
    />
  );
}
