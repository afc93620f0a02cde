// /auth/verify: the landing page of e-mailed links (sign-in, sign-up, recovery, …).
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { errorMessage } from "../data/storage";
import { exchangeCodeForSession, verifyEmailOtp, type EmailOtpType } from "./authService";
import { checkAdminStatus, resendSignupEmail } from "./dataLinks";
import { safeRelativeRedirect } from "./safeRedirect";
import { hasVerifiedTotp } from "./sessionGate";
import { NO_ANSWER_SIGN_IN_MESSAGE, shownBackendError } from "../data/backendErrors";

function linkParams(): URLSearchParams {
  const hash = new URLSearchParams(window.location.hash.replace(/^#/, ""));
  const query = new URLSearchParams(window.location.search);
  const out = new URLSearchParams();
  for (const key of ["token", "type", "redirect", "email"]) {
    const v = hash.get(key) ?? query.get(key);
    if (v !== null) out.set(key, v);
  }
  const code = query.get("code");
  if (code) out.set("code", code);
  return out;
}

function heading(type: string, redirect: string): string {
  switch (type) {
    case "magiclink":
      return redirect === "/get-started" ? "Confirming your email" : "Signing you in";
    case "recovery":
      return "Verifying your reset link";
    case "email_change":
      return "Confirming your email change";
    case "signup":
      return "Confirming your email";
    case "invite":
      return "Accepting your invitation";
    default:
      return "Verifying";
  }
}

export function AuthVerifyPage() {
  const navigate = useNavigate();
  const [p] = useState(linkParams);
  const type = p.get("type") || "magiclink";
  // A recovery link always lands on the new-password page; other targets must be paths of this site.
  const redirect = type === "recovery" ? "/auth/reset-password" : safeRelativeRedirect(p.get("redirect"), "/dashboard");
  const [state, setState] = useState<"working" | "success" | "failed">("working");
  const [problem, setProblem] = useState<string | null>(null);
  const [resendNote, setResendNote] = useState<string | null>(null);
  const [cooldown, setCooldown] = useState(0);

  useEffect(() => {
    void (async () => {
      const token = p.get("token");
      const code = p.get("code");
      if (code && !token) {
        const { error } = await exchangeCodeForSession(code);
        if (error) {
          setProblem("This link has expired or already been used. Please request a new one.");
          setState("failed");
          return;
        }
        setState("success");
        setTimeout(() => navigate(redirect, { replace: true }), 800);
        return;
      }
      if (!token) {
        setProblem("No verification token found. Please check your email link or request a new one.");
        setState("failed");
        return;
      }
      try {
        const otpType = (type === "signup" ? "magiclink" : type) as EmailOtpType;
        const { data, error } = await verifyEmailOtp(token, otpType);
        if (error) {
          const m = error.message || "";
          setProblem(
            m.includes("expired")
              ? "This link has expired. Please request a new one."
              : m.includes("Token")
                ? "Invalid or expired link. Please request a new one."
                : shownBackendError(m, m, NO_ANSWER_SIGN_IN_MESSAGE),
          );
          setState("failed");
          return;
        }
        setState("success");
        setTimeout(async () => {
          if (type === "magiclink") {
            if (hasVerifiedTotp(data.user)) return navigate("/login?post_oauth=1", { replace: true });
            const roles = await checkAdminStatus();
            if (roles.isOwner) return navigate("/admin", { replace: true });
          }
          navigate(redirect, { replace: true });
        }, 800);
      } catch (e) {
        setProblem(shownBackendError(e, errorMessage(e), NO_ANSWER_SIGN_IN_MESSAGE));
        setState("failed");
      }
    })();
  }, [p, type, redirect, navigate]);

  useEffect(() => {
    if (cooldown <= 0) return;
    const t = setTimeout(() => setCooldown((c) => c - 1), 1_000);
    return () => clearTimeout(t);
  }, [cooldown]);

  const resend = async () => {
    const email = p.get("email");
    if (!email) return setResendNote("Unable to resend automatically. Please go back to sign up.");
    const result = await resendSignupEmail(email);
    if (result.success) {
      setResendNote("A new confirmation email has been sent. Check your inbox.");
      setCooldown(120);
    } else setResendNote("Unable to resend. Please go back to sign up and try again.");
  };

  return (
    <main className="auth-page">
      <div className="auth-card">
        {state === "working" && (
          <>
            <h1>{heading(type, redirect)}</h1>
            <p>Please wait while we verify your link...</p>
          </>
        )}
        {state === "success" && (
          <>
            <h1>Success!</h1>
            <p>Redirecting you now...</p>
          </>
        )}
        {state === "failed" && (
          <>
            <h1>Link Expired</h1>
            <p>{problem}</p>
            {redirect === "/auth/reset-password" && <a href="/forgot-password">Request New Link</a>}
            <button onClick={() => void resend()} disabled={cooldown > 0}>
              {cooldown > 0
                ? `Resend in ${Math.floor(cooldown / 60)}:${String(cooldown % 60).padStart(2, "0")}`
                : "Resend Confirmation Email"}
            </button>
            {resendNote && <p>{resendNote}</p>}
          </>
        )}
      </div>
    </main>
  );
}
