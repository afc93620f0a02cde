// /auth/callback: finishes an external sign-in and sends the user on.
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { countShopMemberships, exchangeCodeForSession } from "./authService";
import { checkAdminStatus } from "./dataLinks";
import { safeRelativeRedirect } from "./safeRedirect";
import { needsSecondFactor } from "./sessionGate";

export function AuthCallbackPage() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const [text, setText] = useState("Completing sign-in…");
  useEffect(() => {
    void (async () => {
      const error = params.get("error");
      if (error) return navigate(`/login?error=${encodeURIComponent(params.get("error_description") || error)}`, { replace: true });
      const code = params.get("code");
      if (!code) return navigate("/login", { replace: true });
      const exchanged = await exchangeCodeForSession(code);
      if (exchanged.error) {
        setText("Sign-in link expired. Redirecting to login…");
        setTimeout(() => navigate("/login", { replace: true }), 2_000);
        return;
      }
      const next = safeRelativeRedirect(params.get("next"), "");
      if (next) return navigate(next, { replace: true });
      const user = exchanged.data.session?.user;
      if (!user) return navigate("/login", { replace: true });
      // Shop rows stay hidden until the second factor is given: the sign-in page asks for it first.
      if (needsSecondFactor(exchanged.data.session)) return navigate("/login", { replace: true });
      const roles = await checkAdminStatus();
      if (roles.isAdmin || roles.isOwner) return navigate("/admin", { replace: true });
      const count = await countShopMemberships(user.id);
      navigate(count > 0 ? "/dashboard" : "/get-started?oauth_new=1", { replace: true });
    })();
  }, [params, navigate]);
  return (
    <main className="auth-page">
      <div className="auth-card">
        <p>{text}</p>
      </div>
    </main>
  );
}
