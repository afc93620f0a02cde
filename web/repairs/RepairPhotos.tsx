// A repair's photos: the stored ones with signed addresses, the uploader for more, and the link
// records written as photos are stored or removed. Used by the repair detail and the intake form,
// where the record id is the draft's id that the saved repair keeps.
import { LinkedPhotos } from "../photos/EntityPhotos";

export interface RepairPhotosProps {
  shopId: string;
  repairId: string;
  onMessage?: (text: string, tone?: "error") => void;
}

export function RepairPhotos({ shopId, repairId, onMessage }: RepairPhotosProps) {
  return <LinkedPhotos kind="repair" shopId={shopId} ownerId={repairId} onMessage={onMessage} />;
}
