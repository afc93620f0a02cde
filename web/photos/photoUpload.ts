// The photo uploader's rules, apart from the page: how many picked files are taken, how a picture is
// shrunk before it is stored, and the upload run itself (online file by file, or into this device's
// queue when offline). The storage calls come in as functions so the rules are tested alone.
import type { PhotoBucket, PhotoEntityKind, StoredPhoto } from "../data/storage";

export const DEFAULT_MAX_FILES = 10;
export const DEFAULT_ACCEPT = "image/jpeg,image/png,image/webp";
export const SHOP_LOADING_TEXT = "Shop is still loading. Try Upload again in a moment.";
export const BUCKET_MISSING_TEXT =
  'Storage bucket "shop-assets" is missing on this Supabase project. Run migration 119_shop_assets_bucket_catchup (or ask support to apply it), then try again.';

/** The files taken from a choice: at most what the limit leaves, in the chooser's order. */
export function filesToTake<T>(chosen: readonly T[], stored: number, picked: number, maxFiles: number): T[] {
  return chosen.slice(0, Math.max(0, maxFiles - stored - picked));
}

/** The size and format a picture is stored in; null keeps the file as it is. */
export interface ShrinkPlan {
  width: number;
  height: number;
  type: "image/png" | "image/jpeg";
  quality?: number;
  name: string;
}

function renamed(name: string, ext: string, stem: string): string {
  const dot = name.lastIndexOf(".");
  const base = dot >= 0 ? name.slice(0, dot) : name;
  return `${base || stem}.${ext}`;
}

function scaled(width: number, height: number, longest: number): { width: number; height: number } {
  const factor = Math.min(1, longest / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

/** How a picture of this size is shrunk for a bucket (never enlarged). */
export function shrinkPlan(bucket: PhotoBucket, name: string, width: number, height: number, bytes: number): ShrinkPlan | null {
  if (!(width > 0 && height > 0)) return null;
  if (bucket === "shop-assets") return { ...scaled(width, height, 1600), type: "image/png", name: renamed(name, "png", "logo") };
  if (Math.max(width, height) <= 2400 && bytes <= 1_500_000) return null;
  return { ...scaled(width, height, 2400), type: "image/jpeg", quality: 0.85, name: renamed(name, "jpg", "image") };
}

/** Whether a file is a picture the shrinking works on (not SVG, not another kind of file). */
export function isShrinkable(type: string): boolean {
  return type.startsWith("image/") && type !== "image/svg+xml";
}

/** The extension a stored path takes: the part after the name's last point, else "jpg". */
export function pathExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot >= 0 && dot < name.length - 1 ? name.slice(dot + 1) : "jpg";
}

export const NOT_A_PICTURE_TEXT = "This file is not a picture. Choose a JPEG, PNG or WebP photo and try again.";

/** The text shown for a failed upload. */
export function uploadErrorText(message: string | null | undefined): string {
  if (message && /bucket not found/i.test(message)) return BUCKET_MISSING_TEXT;
  // The storage names the type it was told, which is not why the file was refused.
  if (message && /mime type .* is not supported|not a picture/i.test(message)) return NOT_A_PICTURE_TEXT;
  return message || "Upload failed";
}

/** What the upload run needs from the storage and the page. */
export interface UploadDeps {
  online: () => boolean;
  shrink: (file: File) => Promise<File>;
  path: (shopId: string, entityId: string, extension: string) => string;
  upload: (bucket: PhotoBucket, path: string, file: File) => Promise<string | null>;
  addresses: (bucket: PhotoBucket, paths: string[]) => Promise<(string | null)[]>;
  queue: (
    photos: { shopId: string; entityId: string; kind: PhotoEntityKind; bucket: PhotoBucket; filename: string; blob: Blob }[],
  ) => Promise<number>;
  progress?: (percent: number) => void;
}

export interface UploadRequest {
  bucket: PhotoBucket;
  kind: PhotoEntityKind;
  shopId: string;
  entityId: string;
  files: readonly File[];
}

export type UploadOutcome =
  | { kind: "nothing" }
  | { kind: "no-shop"; error: string }
  | { kind: "queued"; count: number }
  | { kind: "stored"; photos: StoredPhoto[]; error: string | null };

/** One press of "Upload": queued when offline, else each file stored in turn, a failure skipping only it. */
export async function runUpload(req: UploadRequest, deps: UploadDeps): Promise<UploadOutcome> {
  if (!req.files.length) return { kind: "nothing" };
  if (!req.shopId) return { kind: "no-shop", error: SHOP_LOADING_TEXT };
  if (!deps.online()) {
    const shrunk = [];
    for (const file of req.files) shrunk.push(await deps.shrink(file));
    const count = await deps.queue(
      shrunk.map((f) => ({ shopId: req.shopId, entityId: req.entityId, kind: req.kind, bucket: req.bucket, filename: f.name, blob: f })),
    );
    return { kind: "queued", count };
  }
  const stored: { path: string; filename: string }[] = [];
  let error: string | null = null;
  for (let i = 0; i < req.files.length; i++) {
    const file = await deps.shrink(req.files[i]);
    const path = deps.path(req.shopId, req.entityId, pathExtension(file.name));
    const failure = await deps.upload(req.bucket, path, file);
    if (failure) {
      console.error("Upload error:", failure);
      error = uploadErrorText(failure);
    } else {
      stored.push({ path, filename: file.name });
    }
    deps.progress?.(Math.round(((i + 1) / req.files.length) * 100));
  }
  const urls = await deps.addresses(
    req.bucket,
    stored.map((s) => s.path),
  );
  return { kind: "stored", photos: stored.map((s, i) => ({ ...s, url: urls[i] ?? null })), error };
}
