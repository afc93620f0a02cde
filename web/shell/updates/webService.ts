/** The product's web service, which serves the update manifests and the installers. */
const configured = (import.meta.env?.VITE_WEB_SERVICE_URL as string | undefined) ?? "";

/** Origin of the web service, without a trailing slash (a build setting). */
export const WEB_SERVICE_URL: string = (configured.trim() || "https://halvorinepos.com").replace(/\/+$/, "");

/** True for an https address on the web service's own host: the only downloads the pages offer. */
export function isWebServiceDownloadUrl(url: string | null | undefined): boolean {
  if (!url) return false;
  try {
    const address = new URL(url);
    return address.protocol === "https:" && address.host === new URL(WEB_SERVICE_URL).host;
  } catch {
    return false;
  }
}
