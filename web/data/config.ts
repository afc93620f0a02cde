// Build settings: where the back-end and the web service live. Only public
// values belong here; the anonymous key identifies the app, the session decides access.

const env = import.meta.env as Record<string, string | undefined>;

function setting(name: string, fallback: string): string {
  const value = env[name];
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

export const BACKEND_URL = setting("VITE_HALVORINE_BACKEND_URL", "http://127.0.0.1:54321").replace(/\/+$/, "");
export const BACKEND_ANON_KEY = setting("VITE_HALVORINE_BACKEND_ANON_KEY", "halvorine-local-anon-key");
export const WEB_SERVICE_URL = setting("VITE_HALVORINE_WEB_SERVICE_URL", "http://127.0.0.1:54330").replace(/\/+$/, "");
export const BACKEND_SCHEMA = setting("VITE_HALVORINE_BACKEND_SCHEMA", "pos");
export const SUPPORT_EMAIL = setting("VITE_HALVORINE_SUPPORT_EMAIL", "support@halvorinepos.co");
/** Where the platform console sends its test e-mails. */
export const ADMIN_TEST_EMAIL = setting("VITE_HALVORINE_ADMIN_TEST_EMAIL", SUPPORT_EMAIL);
/** The CRM web application a customer's "View in CRM" opens (its customer pages lie under "/customers/"); empty: none. */
export const CRM_APP_URL = setting("VITE_HALVORINE_CRM_URL", "").replace(/\/+$/, "");
