// /forgot-password: asks for a reset link.
import { useState } from "react";
import { useSearchParams } from "react-router-dom";
import { sendPasswordReset } from "./dataLinks";
import { MessageToast, type ToastMessage } from "./MessageToast";

export function ForgotPasswordPage() {
  const [params] = useSearchParams();
  const [email, setEmail] = useState(params.get("email") ?? "");
  const [message, setMessage] = useState<ToastMessage | null>(null);
  const submit = async () => {
    if (!email.trim()) return setMessage({ type: "error", text: "Please enter your email address." });
    const result = await sendPasswordReset(email);
    setMessage(
      result.success
        ? { type: "success", text: "If an account exists with that email, you'll receive a password reset link shortly." }
        : { type: "error", text: result.error || "Failed to send reset email." },
    );
  };
  return (
    <main className="auth-page">
      <form
        className="auth-card"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <h1>Reset your password</h1>
        <label>
          Email
          <input type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <button type="submit">Send reset link</button>
        <a href="/login">Back to sign in</a>
      </form>
      <MessageToast message={message} onClose={() => setMessage(null)} closeOnActivity={false} />
    </main>
  );
}
