// Photos attached to a new item before it exists are kept under the form's own id;
// once the item is saved they are handed to it.
import { errorMessage, movePendingPhotos, remoteTable } from "../../data/storage";
import { withSaveTimeout } from "../catalogue";

/** Hands the photos uploaded (or still waiting on this device) under the form's own id to the item created from it. */
export async function moveInventoryPhotos(shopId: string, fromId: string, toId: string): Promise<void> {
  await movePendingPhotos(shopId, "inventory", fromId, toId);
  try {
    const { error } = await withSaveTimeout(
      remoteTable("inventory_photos").update({ inventory_id: toId }).eq("shop_id", shopId).eq("inventory_id", fromId),
    );
    if (error) console.warn("[POS] Moving product photos failed:", error.message);
  } catch (error) {
    console.warn("[POS] Moving product photos failed:", errorMessage(error));
  }
}
