// The terms of service.
import { SectionedPage } from "./PublicLayout";
import { TERMS_SECTIONS, LEGAL_UPDATED } from "./legalText";

export function TermsOfServicePage() {
  return <SectionedPage title="Terms of Service" updated={LEGAL_UPDATED} sections={TERMS_SECTIONS} />;
}
