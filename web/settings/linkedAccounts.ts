// The Account tab's linked sign-in providers: the messages of a provider's return and of failed
// linking, and unlinking, which needs an e-mail/password sign-in left on the account.
import { unlinkProviderIdentity, type LinkableProvider } from "../auth/authService";
import { fail, ok, type Result } from "../shared/result";
import { shownBackendError } from "../data/backendErrors";

export const PROVIDER_NAMES: Record<LinkableProvider, string> = { google: "Google", azure: "Microsoft" };

export const MANUAL_LINKING_DISABLED =
  "Manual linking is disabled in your Supabase project. Enable it in Authentication → Sign In / Providers → Allow manual linking.";

export function isManualLinkingDisabled(text: string): boolean {
  return /manual linking is disabled|manual_linking_disabled/i.test(text);
}

/** A failure's message: manual linking switched off gets its own advice; others their text or `fallback`. */
export function linkErrorMessage(text: string | undefined, fallback: "Linking failed." | "Unlinking failed."): string {
  if (text && isManualLinkingDisabled(text)) return MANUAL_LINKING_DISABLED;
  return shownBackendError(text, fallback);
}

/** What a provider's return to the settings page reports in the address, or null. */
export function providerReturnError(search: string): string | null {
  const params = new URLSearchParams(search);
  const error = params.get("error");
  const description = params.get("error_description");
  if (!error && !description) return null;
  const text = description || error || "";
  if (/email from external provider|getting user email/i.test(text))
    return "Microsoft could not provide your email address. This happens when: (1) API permissions are missing in Azure, (2) admin consent was not granted, or (3) your Microsoft account profile lacks a primary email.";
  if (isManualLinkingDisabled(text)) return MANUAL_LINKING_DISABLED;
  return `Linking failed: ${text}. Please check your OAuth provider configuration and try again.`;
}

export const canUnlinkProviders = (identities: readonly { provider: string }[]) => identities.some((i) => i.provider === "email");

export async function unlinkProvider(provider: LinkableProvider): Promise<Result<string>> {
  try {
    const r = await unlinkProviderIdentity(provider);
    if (r.notFound) return fail("Identity not found.");
    if (r.error) return fail(linkErrorMessage(r.error, "Unlinking failed."));
    return ok(`${PROVIDER_NAMES[provider]} account unlinked.`);
  } catch (err) {
    return fail(linkErrorMessage(err instanceof Error ? err.message : undefined, "Unlinking failed."));
  }
}
