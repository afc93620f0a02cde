// Shrinking a picked picture in the browser before it is stored, as its bucket asks.
import type { PhotoBucket } from "../data/storage";
import { isShrinkable, shrinkPlan } from "./photoUpload";

/** Shrinks a picture as its bucket asks; any failure keeps the file as it was. */
export async function shrinkFile(bucket: PhotoBucket, file: File): Promise<File> {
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
