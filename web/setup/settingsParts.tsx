// The till's pieces that the settings tabs mount: each wraps one component or rule of its
// area in the shape the tabs ask for.
import type { ServiceBrowserProps, SettingsParts } from "../settings/page/settingsParts";
import type { ServiceNode } from "../settings/serviceTree";
import type { Tile } from "../stock/catalogue";
import { FolderBrowser } from "../stock/editor/FolderBrowser";
import { normalizePromoRules } from "../sale/promoRules";
import { BUILT_IN_PROMO_PRESETS, normalizePromoPresets } from "../sale/receiptPromo";
import { removePosServiceInventoryLinks } from "../stock/tileLinks";
// The folder browser opens in the till's dialog, drawn by the till's styles.
import "../till/till.css";

function ServiceBrowser(props: ServiceBrowserProps) {
  return (
    <FolderBrowser
      tiles={props.services as Tile[]}
      title={props.title}
      shopId={props.shopId}
      allowItems={props.allowItems}
      allowTopLevel={props.allowTopLevel}
      disabledIds={props.disabledIds}
      excludeSubtreeId={props.excludeSubtreeId}
      onSelect={(choice) => props.onSelect(choice)}
      onClose={props.onClose}
      // A folder made in the browser is the back-end's whole row.
      onFolderCreated={(folder) => props.onFolderCreated?.(folder as ServiceNode)}
    />
  );
}

export const SETTINGS_PARTS: SettingsParts = {
  ServiceBrowser,
  removeServiceLinks: removePosServiceInventoryLinks,
  promo: {
    presets: normalizePromoPresets,
    rules: normalizePromoRules,
    firstBuiltInPreset: () => ({ ...BUILT_IN_PROMO_PRESETS[0] }),
  },
};
