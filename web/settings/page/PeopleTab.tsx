// Settings → People: staff members with their till PINs, the performance metrics, leaderboard columns
// and accessory commission rules, and the staff diary's holiday settings.
import { useCurrentStaff } from "../../auth/currentStaff";
import { canManageDiary } from "../diaryAccess";
import { useSettings } from "../SettingsProvider";
import { DiarySection } from "./DiarySettingsSection";
import { MetricsSection } from "./StaffPerformanceSections";
import { StaffSection } from "./StaffMembersSection";
import type { PageMessage, SettingsFormState } from "./useSettingsForm";

export function PeopleTab({ shopId, state, show }: { shopId: string; state: SettingsFormState; show: (m: PageMessage) => void }) {
  const { staff } = useCurrentStaff();
  const { settings } = useSettings();
  const role = staff?.role ?? null;
  const diary = canManageDiary(role, settings);
  return (
    <>
      <StaffSection shopId={shopId} show={show} />
      <MetricsSection shopId={shopId} state={state} />
      {diary && <DiarySection key={shopId} shopId={shopId} state={state} show={show} />}
    </>
  );
}
