// The Account tab's linked sign-in providers. Linking returns to the web site's settings page
// (getSiteUrl), never to the desktop's local origin; unlinking needs an e-mail/password sign-in.
import { useEffect, useRef, useState } from "react";
import { providerLinkUrl, userIdentities, type LinkableProvider } from "../../auth/authService";
import { openSignInLink } from "../../bridge/externalUrl";
import {
  PROVIDER_NAMES,
  canUnlinkProviders,
  isManualLinkingDisabled,
  linkErrorMessage,
  providerReturnError,
  unlinkProvider,
} from "../linkedAccounts";
import { Section } from "./fields";
import type { PageMessage } from "./useSettingsForm";

const PROVIDERS: LinkableProvider[] = ["google", "azure"];
const DASHBOARD_URL = "https://supabase.com/dashboard";

export function LinkedAccounts({ show }: { show: (m: PageMessage) => void }) {
  const [identities, setIdentities] = useState<{ provider: string; email: string | null }[]>([]);
  const [manualOff, setManualOff] = useState(false);
  const showRef = useRef(show);
  showRef.current = show;

  useEffect(() => {
    userIdentities()
      .then(setIdentities)
      .catch((err: unknown) => console.warn("[LinkedAccounts] Failed to refresh user:", err));
    // A provider's return reports its failure in the address; the address is cleaned at once.
    const returned = providerReturnError(window.location.search);
    if (returned) {
      window.history.replaceState(window.history.state, "", "/settings");
      setManualOff(isManualLinkingDisabled(returned));
      showRef.current({ kind: "error", text: returned });
    }
  }, []);

  const fail = (text: string) => {
    setManualOff(isManualLinkingDisabled(text));
    show({ kind: "error", text });
  };
  const unlinkable = canUnlinkProviders(identities);

  return (
    <Section id="settings-acc-linked" title="Linked Accounts">
      {PROVIDERS.map((provider) => {
        const identity = identities.find((i) => i.provider === provider);
        const label = PROVIDER_NAMES[provider];
        return (
          <div key={provider} className="settings-field settings-toggle">
            <span>{`${label}: ${identity ? identity.email || "Connected" : "Not connected"}`}</span>
            {identity ? (
              <button
                type="button"
                aria-label={`Unlink ${label}`}
                disabled={!unlinkable}
                title={unlinkable ? undefined : "Add email/password first"}
                onClick={async () => {
                  const r = await unlinkProvider(provider);
                  if (!r.ok) return fail(r.error);
                  show({ kind: "success", text: r.value });
                  window.location.reload();
                }}
              >
                Unlink
              </button>
            ) : (
              <button
                type="button"
                aria-label={`Link ${label}`}
                onClick={async () => {
                  const r = await providerLinkUrl(provider);
                  if (r.url) await openSignInLink(r.url);
                  else fail(linkErrorMessage(r.error, "Linking failed."));
                }}
              >
                Link
              </button>
            )}
          </div>
        );
      })}
      {!unlinkable && identities.some((i) => i.provider !== "email") && (
        <small>You must have an email/password login before unlinking all OAuth providers.</small>
      )}
      {manualOff && (
        <p className="till-warn" role="note">
          <strong>Manual linking is disabled.</strong> To link or unlink accounts, go to{" "}
          <a href={DASHBOARD_URL} target="_blank" rel="noreferrer">
            Supabase Dashboard
          </a>{" "}
          → Authentication → Sign In / Providers → <strong>Allow manual linking</strong> → toggle ON → Save changes.
        </p>
      )}
    </Section>
  );
}
