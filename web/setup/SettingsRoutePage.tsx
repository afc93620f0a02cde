// The settings page as the router opens it: the settings tabs with the pieces that come from the
// till (its folder browser, its stock-link removal and its promo rules).
import { SettingsPage } from "../settings/SettingsPage";
import { SettingsPartsContext } from "../settings/page/settingsParts";
import { SETTINGS_PARTS } from "./settingsParts";

export function SettingsRoutePage() {
  return (
    <SettingsPartsContext.Provider value={SETTINGS_PARTS}>
      <SettingsPage />
    </SettingsPartsContext.Provider>
  );
}

export default SettingsRoutePage;
