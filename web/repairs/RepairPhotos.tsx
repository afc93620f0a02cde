// A repair's photos: the stored ones with signed addresses, the uploader for more, and the link
// records written as photos are stored or removed. Used by the repair detail and the intake form,
// where the record id is the draft's id that the saved repair keeps.
import { useEffect, useState } from "react";
import { forgetRepairPhoto, loadRepairPhotos, recordRepairPhotos, type StoredPhoto } from "../data/storage";
import { PhotoUploader } from "../photos/PhotoUploader";

export interface RepairPhotosProps {
  shopId: string;
  repairId: string;
  onMessage?: (text: string, tone?: "error") => void;
}

export function RepairPhotos({ shopId, repairId, onMessage }: RepairPhotosProps) {
  const [photos, setPhotos] = useState<StoredPhoto[]>([]);

  useEffect(() => {
    let alive = true;
    setPhotos([]);
    if (shopId && repairId) void loadRepairPhotos(shopId, repairId).then((list) => alive && setPhotos(list));
    return () => {
      alive = false;
    };
  }, [shopId, repairId]);

  const stored = async (added: StoredPhoto[]) => {
    if (!added.length) return;
    setPhotos((list) => [...list, ...added.map((p) => ({ ...p, created_at: new Date().toISOString() }))]);
    const failure = await recordRepairPhotos(shopId, repairId, added);
    if (failure) onMessage?.(`Photos stored but not linked: ${failure}`, "error");
  };

  const removed = async (path: string) => {
    setPhotos((list) => list.filter((p) => p.path !== path));
    const failure = await forgetRepairPhoto(shopId, path);
    if (failure) onMessage?.(failure, "error");
  };

  return (
    <section className="repair-photos" aria-label="Photos">
      <h3>Photos</h3>
      <PhotoUploader
        bucket="repair-photos"
        kind="repair"
        entityId={repairId}
        shopId={shopId}
        existingPhotos={photos}
        onUploadComplete={(added) => void stored(added)}
        onRemove={(path) => void removed(path)}
        onOfflineQueued={(n) => onMessage?.(`${n} photo${n === 1 ? "" : "s"} kept on this device; they upload when online.`)}
      />
    </section>
  );
}
