// The privacy policy.
import { SectionedPage } from "./PublicLayout";
import { PRIVACY_SECTIONS, LEGAL_UPDATED } from "./legalText";

export function PrivacyPolicyPage() {
  return <SectionedPage title="Privacy Policy" updated={LEGAL_UPDATED} sections={PRIVACY_SECTIONS} />;
}
