// The sections of the legal pages.
export interface LegalSection {
  title: string;
  text: string;
}

const section = (title: string, text: string): LegalSection => ({ title, text });

export const LEGAL_UPDATED = "1 December 2026";

export const PRIVACY_SECTIONS: LegalSection[] = [
  section("Who we are", "Halvorine provides Halvo POS and is the controller of the account data described here."),
  section("What we collect", "Account details, shop details, and the records a shop keeps in the program."),
  section("How we use it", "To run the service, keep it secure, answer support requests and meet legal duties."),
  section("Legal bases", "Contract, legitimate interests, legal obligation and, where asked, consent."),
  section("Shops' customer data", "A shop's customer records are processed on the shop's behalf under the DPA."),
  section("Sharing", "Only with processors that run the service for us, under written contracts."),
  section("International transfers", "Transfers outside the UK use approved safeguards."),
  section("Retention", "Account data is kept while the account is open and deleted within 90 days of closure."),
  section("Security", "Encryption in transit and at rest, access controls and audit logging."),
  section("Your rights", "Access, correction, deletion, restriction, portability and objection."),
  section("Cookies and local storage", "Only what the program needs to sign you in and work offline."),
  section("Changes", "We announce material changes by e-mail before they take effect."),
  section("Contact", "Write to our data protection officer through the contact page, category Privacy / DPO."),
];

export const TERMS_SECTIONS: LegalSection[] = [
  "Acceptance",
  "The service",
  "Accounts",
  "Shop spaces and staff",
  "Acceptable use",
  "Customer data",
  "Payments and card terminals",
  "Fees",
  "Free plan",
  "Trials",
  "Offline use",
  "Availability",
  "Support",
  "Updates",
  "Intellectual property",
  "Your content",
  "Third-party services",
  "Confidentiality",
  "Warranties",
  "Limitation of liability",
  "Termination",
  "Changes to these terms",
  "Governing law",
].map((title) => section(title, `The terms on ${title.toLowerCase()} that apply between you and Halvorine when you use Halvo POS.`));

export const DPA_SECTIONS: LegalSection[] = [
  "Definitions",
  "Scope and roles",
  "Processing instructions",
  "Categories of data and data subjects",
  "Confidentiality of personnel",
  "Security measures",
  "Sub-processors",
  "International transfers",
  "Data subject requests",
  "Personal data breaches",
  "Impact assessments",
  "Deletion and return",
  "Audits",
  "Liability",
  "Term",
  "Governing law",
].map((title) => section(title, `How Halvorine, as processor, handles the shop's personal data with regard to ${title.toLowerCase()}.`));
