// Messages for the errors that external sign-in hands back in the address.

export function loginErrorText(params: URLSearchParams): string | null {
  const error = params.get("error");
  const description = params.get("error_description") || params.get("description");
  switch (error) {
    case null:
      return description ? `Authentication error: ${description}. Please check your OAuth configuration and try again.` : null;
    case "email_already_exists":
      return `${params.get("email") || "This email"} is already registered with ${params.get("existing") || "another method"}. Please sign in with your existing method first, then link ${params.get("provider") || "this provider"} in Settings > Security.`;
    case "provider_error":
      return `${params.get("provider") === "azure" ? "Microsoft" : "OAuth provider"} returned an error: ${description || "Unknown error"}. Please check your OAuth provider configuration and try again.`;
    case "no_code":
      return description || "Sign-in was cancelled or interrupted. Please try again.";
    case "exchange_failed":
      return description || "Unable to complete sign-in. The authorization may have expired. Please try again.";
    case "guard_failed":
      return description || "A security check failed during sign-in. Please try again or contact support.";
    case "auth_callback_failed":
      return "Authentication failed. Please try again.";
    default:
      return description || error;
  }
}
