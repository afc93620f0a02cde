/** The product's web service, which serves the update manifests and the installers (one build setting). */
import { WEB_SERVICE_URL } from "../../data/config";

export { WEB_SERVICE_URL };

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
