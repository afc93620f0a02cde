// What feature code may use of the data layer besides the repositories: ids,
// times, the online test, the change events and the network guard. The
// database, the queue, the push and the back-end client stay behind this door.
export {
  DB_UPDATED_EVENT,
  SHOP_DATA_REFRESHED_EVENT,
  filterTombstonedRepairs,
  generateUuid,
  isOnline,
  isRepairTombstoned,
  makeReceiptNumber,
  notifyLocalDataChanged,
  nowIso,
  readLocalShopRows,
  stripBookkeeping,
  type DbUpdatedDetail,
  type LocalRow,
} from "./db";
export {
  countShopRepairs,
  readShopNewest,
  readShopNewestFirst,
  readShopRepairsNewestFirst,
  readShopRowsAt,
  readShopRowsBeyond,
  readShopSince,
  yieldToPage,
} from "./shopReads";
export { keepDays, oldestSaleTime, readKeptDays } from "./dayTotals";
export { onKeptDaysForgotten } from "./dayTotalsWatch";
export { SLOW_NETWORK_TIMEOUT_MS, errorMessage, runInBackground, withNetworkTimeout } from "./network";
export { columnsFor } from "./supabase";
export { prepareDurableWrites, pushNow, repositories, writeTogether, type NewRow, type Writes } from "./repository";
export { backendAuth, remoteTable, setRealtimeToken, type AuthChangeEvent, type EmailOtpType, type Session } from "./remote";
export {
  CARD_ATTEMPTS_EVENT,
  cardAttemptOf,
  dropCardAttempt,
  keepCardAttempt,
  keepOpenCardCheckout,
  keptCardAttempts,
  openCardCheckout,
  type CardAttempt,
} from "./cardAttempts";
export { SALE_LIST_COLUMNS, writeOnlyColumns } from "./tables";
export {
  forgetLinkedPhoto,
  loadLinkedPhotos,
  recordLinkedPhotos,
  type LinkedPhotoKind,
  photoAddresses,
  photoPath,
  removePhotoFiles,
  uploadPhotoFile,
  type StoredPhoto,
} from "./photos";
export { countPendingPhotos, dropPendingPhoto, movePendingPhotos, pendingPhotosOf, queuePendingPhotos } from "./photoQueue";
export type { PhotoBucket, PhotoEntityKind } from "./db";
export { searchShopRows, type ShopSearchRows } from "./shopSearch";
export { subscribeShopChanges, type TableChange } from "./tableChanges";
export type { StoreRow, SyncedStore } from "./tables";
export type { CustomerContact, Tables, TablesInsert, TablesUpdate, TransactionLine } from "./rows";
