// The data-processing agreement.
import { SectionedPage } from "./PublicLayout";
import { DPA_SECTIONS, LEGAL_UPDATED } from "./legalText";

export function DpaPage() {
  return <SectionedPage title="Data Processing Agreement" updated={LEGAL_UPDATED} sections={DPA_SECTIONS} />;
}
