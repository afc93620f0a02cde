// /login: password with the TOTP second factor, magic link and confirmation resend.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { errorMessage } from "../data/storage";
import { challengeFactor, getSession, listTotpFactors, signInWithPassword, verifyFactor } from "./authService";
import { isDesktopShell } from "../bridge/edition";
import { APP_VERSION } from "../bridge/appVersion";
import { writeStored, readStored } from "../shared/storage";
import { KEEP_SIGNED_IN_KEY } from "./sessionGate";
import { useAuth } from "./AuthContext";
import { checkAdminStatus, resendSignupEmail, sendMagicLink } from "./dataLinks";
import { MessageToast, type ToastMessage } from "./MessageToast";
import { loginErrorText } from "./loginErrors";
import { NO_ANSWER_SIGN_IN_MESSAGE, shownBackendError } from "../data/backendErrors";

const RESEND_COOLDOWN_S = 120;

function cooldownText(s: number): string {
  return `Resend in ${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function LoginPage() {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const { secondFactorPending } = useAuth();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [keep, setKeep] = useState(() => readStored("local", KEEP_SIGNED_IN_KEY) !== "false");
  const [step, setStep] = useState<"credentials" | "totp">("credentials");
  const [code, setCode] = useState("");
  const [factorId, setFactorId] = useState<string | null>(null);
  const [challengeId, setChallengeId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<ToastMessage | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [needsConfirm, setNeedsConfirm] = useState(false);
  const [cooldown, setCooldown] = useState(0);
  const [debug, setDebug] = useState<string | null>(null);
  const [showDebug, setShowDebug] = useState(false);
  const challengedFor = useRef<string | null>(null);

  // A sign-in that got no answer says what to do; the client's own words stay in the details.
  const fail = (text: string, raw?: unknown) => {
    setMessage({ type: "error", text: shownBackendError(text, text, NO_ANSWER_SIGN_IN_MESSAGE) });
    setDebug(raw === undefined ? text : typeof raw === "string" ? raw : (JSON.stringify(raw, null, 2) ?? String(raw)));
  };

  /** Second factor when the account has one, else onward. */
  const afterPassword = useCallback(async () => {
    const factors = await listTotpFactors();
    const verified = (factors.data?.totp ?? []).filter((f) => f.status === "verified");
    if (verified.length > 0) {
      const factor = verified[0];
      const challenge = await challengeFactor(factor.id);
      if (challenge.error) throw challenge.error;
      setFactorId(factor.id);
      setChallengeId(challenge.data.id);
      setCode("");
      setStep("totp");
      return;
    }
    const roles = await checkAdminStatus();
    if (roles.isAdmin || roles.isOwner) {
      navigate("/admin", { replace: true });
      return;
    }
    setStatus("Signed in — loading your shop…");
  }, [navigate]);

  // A stored session that still owes the second factor goes straight to that step.
  useEffect(() => {
    if (!secondFactorPending || step === "totp") return;
    const key = "pending";
    if (challengedFor.current === key) return;
    challengedFor.current = key;
    void afterPassword().catch((e) => fail(errorMessage(e), e));
  }, [secondFactorPending, step, afterPassword]);

  // Errors handed over in the address, and the check after an external sign-in.
  useEffect(() => {
    const text = loginErrorText(params);
    if (text) {
      fail(text);
      const next = new URLSearchParams(params);
      for (const k of ["error", "error_description", "email", "existing", "provider", "description"]) next.delete(k);
      setParams(next, { replace: true });
    }
    if (params.get("post_oauth") === "1") {
      void (async () => {
        try {
          const { data } = await getSession();
          if (!data.session) {
            fail("Session not found. Please sign in again.");
            return;
          }
          await afterPassword();
        } catch (e) {
          fail(errorMessage(e) || "Authentication check failed.", e);
        }
      })();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (cooldown <= 0) return;
    const t = setTimeout(() => setCooldown((c) => c - 1), 1_000);
    return () => clearTimeout(t);
  }, [cooldown]);

  const signIn = async () => {
    if (!email.trim()) return fail("Please enter your email address.");
    if (!password) return fail("Please enter your password.");
    setBusy(true);
    setNeedsConfirm(false);
    try {
      const { error } = await signInWithPassword(email.trim(), password);
      if (error) {
        const code = (error as { code?: string }).code;
        if (/email not confirmed|email_not_confirmed/i.test(error.message) || code === "email_not_confirmed") {
          setNeedsConfirm(true);
          return fail("Please confirm your email address before signing in.", error);
        }
        return fail(error.message, error);
      }
      writeStored("local", KEEP_SIGNED_IN_KEY, keep ? "true" : "false");
      await afterPassword();
    } catch (e) {
      fail(errorMessage(e), e);
    } finally {
      setBusy(false);
    }
  };

  const verifyCode = async () => {
    if (code.length !== 6) return fail("Please enter a valid 6-digit code.");
    if (!factorId || !challengeId) return fail("Verification failed.");
    setBusy(true);
    try {
      const { error } = await verifyFactor(factorId, challengeId, code);
      if (error) return fail(error.message, error);
      setStatus("Signed in — loading your shop…");
    } catch (e) {
      fail("Verification failed.", e);
    } finally {
      setBusy(false);
    }
  };

  const backToSignIn = () => {
    setStep("credentials");
    setCode("");
    setFactorId(null);
    setChallengeId(null);
  };

  const magicLink = async () => {
    if (!email.trim()) return fail("Please enter your email address.");
    const result = await sendMagicLink(email);
    if (result.success) setMessage({ type: "success", text: "Magic link sent! Check your email and click the link to sign in." });
    else fail(result.error || "Failed to send magic link.");
  };

  const resend = async () => {
    if (!email.trim()) return fail("Please enter your email address first.");
    const result = await resendSignupEmail(email);
    if (result.success) {
      setMessage({ type: "success", text: "Confirmation email sent! Check your inbox and click the link to verify your account." });
      setCooldown(RESEND_COOLDOWN_S);
    } else fail(result.error || "Failed to resend confirmation email.");
  };

  const externalProvider = () => {
    if (isDesktopShell()) {
      setMessage({
        type: "info",
        text: "Google and Microsoft sign-in are not available in the desktop app. Please use your email and password instead.",
      });
    }
  };

  return (
    <main className="auth-page">
      <div className="auth-card">
        <h1>Halvorine POS</h1>
        {status ? (
          <p className="auth-status" data-testid="signin-status">
            {status}
          </p>
        ) : step === "credentials" ? (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void signIn();
            }}
          >
            <label>
              Email
              <input type="email" autoComplete="username" value={email} onChange={(e) => setEmail(e.target.value)} />
            </label>
            <label>
              Password
              <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
            </label>
            <label className="checkbox">
              <input type="checkbox" checked={keep} onChange={(e) => setKeep(e.target.checked)} /> Keep me signed in
            </label>
            <button type="submit" disabled={busy}>
              Sign In
            </button>
            <button type="button" onClick={() => void magicLink()} disabled={busy}>
              Send magic link
            </button>
            {busy && (
              <p className="auth-progress" role="status" data-testid="signin-progress">
                <span className="spinner" aria-hidden="true" /> Signing in…
              </p>
            )}
            {needsConfirm && (
              <button type="button" onClick={() => void resend()} disabled={cooldown > 0}>
                {cooldown > 0 ? cooldownText(cooldown) : "Resend confirmation email"}
              </button>
            )}
            <div className="provider-buttons">
              <button type="button" onClick={externalProvider}>
                Continue with Google
              </button>
              <button type="button" onClick={externalProvider}>
                Continue with Microsoft
              </button>
            </div>
            <a href="/forgot-password">Forgot password?</a>
          </form>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void verifyCode();
            }}
          >
            <p>Enter the 6-digit code from your authenticator app.</p>
            <label>
              Authentication code
              <input
                inputMode="numeric"
                autoComplete="one-time-code"
                value={code}
                onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, 6))}
              />
            </label>
            <button type="submit" disabled={busy || code.length !== 6}>
              Verify
            </button>
            <button type="button" className="link-button" onClick={backToSignIn}>
              Sign in with a backup code
            </button>
            <button type="button" className="link-button" onClick={backToSignIn}>
              Back to sign in
            </button>
          </form>
        )}
        <p className="app-version">v{APP_VERSION}</p>
        {debug && (
          <div className="debug">
            <button type="button" className="link-button" onClick={() => setShowDebug((s) => !s)}>
              {showDebug ? "Hide details" : "Show details"}
            </button>
            {showDebug && <pre>Debug: {debug}</pre>}
          </div>
        )}
      </div>
      <MessageToast message={message} onClose={() => setMessage(null)} closeOnActivity={false} />
    </main>
  );
}
