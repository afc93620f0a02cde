// /auth/reset-password: sets a new password for the session a reset link opened.
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { errorMessage } from "../data/storage";
import { exchangeCodeForSession, getSession, updatePassword } from "./authService";
import { shownBackendError } from "../data/backendErrors";

export function ResetPasswordPage() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const [ready, setReady] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [note, setNote] = useState<string | null>(null);

  useEffect(() => {
    void (async () => {
      const { data } = await getSession();
      if (data.session) return setReady(true);
      const code = params.get("code");
      if (code) {
        const { error } = await exchangeCodeForSession(code);
        if (error) return setProblem("Invalid or expired reset link. Please request a new one.");
        return setReady(true);
      }
      setProblem("No active reset session found. Please request a new reset link.");
    })();
  }, [params]);

  const save = async () => {
    if (password.length < 6) return setNote("Password must be at least 6 characters.");
    if (password !== confirm) return setNote("Passwords do not match.");
    try {
      const { error } = await updatePassword(password);
      if (error) return setNote(shownBackendError(error, "Password update failed."));
      setNote("Password updated successfully! Redirecting...");
      setTimeout(() => navigate("/login", { replace: true }), 2_000);
    } catch (e) {
      setNote(shownBackendError(e, errorMessage(e)));
    }
  };

  return (
    <main className="auth-page">
      <div className="auth-card">
        <h1>Choose a new password</h1>
        {problem ? (
          <p className="form-error">{problem}</p>
        ) : !ready ? (
          <p>Checking your reset link...</p>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}
          >
            <label>
              New password
              <input type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
            </label>
            <label>
              Confirm password
              <input type="password" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
            </label>
            <button type="submit">Update password</button>
          </form>
        )}
        {note && <p role="status">{note}</p>}
      </div>
    </main>
  );
}
