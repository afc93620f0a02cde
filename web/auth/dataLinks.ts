// What sign-in, settings and the locks take from the data layer, gathered in one place.
export { checkAdminStatus, getSiteUrl, resendSignupEmail, sendMagicLink, sendPasswordReset } from "../data/backendActions";
export { getUnreadMailCount, MAIL_UNREAD_EVENT } from "../data/mailbox";
export {
  APP_UNLOCKED_EVENT,
  STAFF_UNLOCKED_EVENT,
  notifyAppUnlocked,
  notifyStaffUnlocked,
  prefetchShopData,
  scheduleShopDataRefresh,
  startShopSync,
} from "../data/shopSync";
export { seedShopData } from "../data/syncPull";
export { claimTillNumber } from "../data/tillNumber";
export { clearLocalDatabaseForNewUser } from "../data/userSwitch";
export { useSyncState } from "../data/syncState";
import { postCreateShopApi as createShop } from "../data/webService";

export interface AdminStatus {
  isAdmin: boolean;
  isOwner: boolean;
}

/** Creates a shop; the web service takes its owner from the session's token, not from the body. */
export function postCreateShopApi(shopName: string, userId: string, businessType: string) {
  return createShop(shopName, userId, businessType);
}

export { readStrippedShopSettings, STRIPPED_SETTING_PREFIX } from "../data/shopSettingsSave";
