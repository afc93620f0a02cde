// Each route's page file and export. The frame loads a page only when its file
// exists, so areas that are not built yet show a plain panel instead.

export interface PageRoute {
  path: string;
  /** Path of the page file relative to web/. */
  file: string;
  exportName: string;
}

const page = (path: string, file: string): PageRoute => ({
  path,
  file,
  exportName: file
    .split("/")
    .pop()!
    .replace(/\.tsx$/, ""),
});

export const PAGE_ROUTES: PageRoute[] = [
  page("/dashboard", "dashboard/DashboardPage.tsx"),
  page("/pos", "till/PosPage.tsx"),
  page("/repairs", "repairs/RepairsPage.tsx"),
  page("/customers", "customers/CustomersPage.tsx"),
  page("/emails", "mail/EmailsPage.tsx"),
  page("/inventory", "setup/InventoryRoutePage.tsx"),
  page("/sales-records", "records/SalesRecordsPage.tsx"),
  page("/reports", "records/ReportsPage.tsx"),
  page("/search", "dashboard/SearchPage.tsx"),
  page("/staff", "staff/StaffPage.tsx"),
  page("/stats", "records/StatsPage.tsx"),
  page("/settings", "setup/SettingsRoutePage.tsx"),
  page("/qr-generator", "dashboard/QrGeneratorPage.tsx"),
  page("/admin", "admin/AdminPage.tsx"),
  page("/", "public/HomePage.tsx"),
  page("/security", "public/SecurityPage.tsx"),
  page("/privacy-policy", "public/PrivacyPolicyPage.tsx"),
  page("/terms-of-service", "public/TermsOfServicePage.tsx"),
  page("/dpa", "public/DpaPage.tsx"),
  page("/pricing", "public/PricingPage.tsx"),
  page("/downloads", "public/DownloadsPage.tsx"),
  page("/guide", "public/GuidePage.tsx"),
  page("/contact", "public/ContactPage.tsx"),
  page("/login", "auth/LoginPage.tsx"),
  page("/get-started", "auth/GetStartedPage.tsx"),
  page("/forgot-password", "auth/ForgotPasswordPage.tsx"),
  page("/select-shop", "auth/SelectShopPage.tsx"),
  page("/auth/verify", "auth/AuthVerifyPage.tsx"),
  page("/auth/reset-password", "auth/ResetPasswordPage.tsx"),
  page("/auth/callback", "auth/AuthCallbackPage.tsx"),
];
