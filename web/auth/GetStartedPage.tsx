// /get-started: sign-up, business type, the first (or another) shop and an optional app PIN.
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { errorMessage } from "../data/storage";
import { getSession, signUpWithPassword } from "./authService";
import { readStoredJson, removeStored, writeStored } from "../shared/storage";
import { APP_PIN_CHANGED_EVENT, setAppPin } from "./appPin";
import { useAuth } from "./AuthContext";
import { getSiteUrl, postCreateShopApi } from "./dataLinks";
import { MessageToast, type ToastMessage } from "./MessageToast";
import { NO_ANSWER_SIGN_IN_MESSAGE, shownBackendError } from "../data/backendErrors";

type Step = "signup" | "business-type" | "create-shop" | "set-pin";
const ONBOARDING_DRAFT_KEY = "halvorine-onboarding-draft";

const BUSINESS_TYPES = [
  { key: "phone_repair", name: "Phone Repair Shop", description: "Mobile phone repairs, screen replacements, and accessories." },
  { key: "electronics_repair", name: "Electronics Repair", description: "Tablets, game consoles, and general electronics repair." },
  { key: "computer_repair", name: "Computer / Laptop Repair", description: "Laptop, desktop, and computer hardware repairs." },
  { key: "retail", name: "Retail / E-commerce", description: "Product-focused with inventory, sales, and customer management." },
  { key: "general", name: "General Business", description: "For any type of repair or service business." },
  { key: "vehicle_garage", name: "Vehicle Garage", description: "Car, van, and motorcycle repairs and servicing." },
  { key: "custom", name: "Custom / Other", description: "Flexible setup for any other industry or custom requirements." },
];

interface Draft {
  step?: Step;
  businessType?: string;
  shopName?: string;
}

export function GetStartedPage() {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const createMode = params.get("create_shop") === "1";
  const auth = useAuth();
  const [step, setStep] = useState<Step>("signup");
  const [userId, setUserId] = useState<string | null>(null);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [businessType, setBusinessType] = useState("phone_repair");
  const [shopName, setShopName] = useState("");
  const [pin, setPin] = useState("");
  const [pinConfirm, setPinConfirm] = useState("");
  const [message, setMessage] = useState<ToastMessage | null>(null);
  const [exists, setExists] = useState(false);
  const [busy, setBusy] = useState(false);
  const error = (text: string) => setMessage({ type: "error", text: shownBackendError(text, text, NO_ANSWER_SIGN_IN_MESSAGE) });

  // A signed-in visitor continues where they left off.
  useEffect(() => {
    void (async () => {
      const { data } = await getSession();
      const user = data.session?.user;
      if (params.get("oauth_new") === "1") {
        const next = new URLSearchParams(params);
        next.delete("oauth_new");
        setParams(next, { replace: true });
      }
      if (!user) return;
      setUserId(user.id);
      setEmail(user.email ?? "");
      if (createMode) return setStep("business-type");
      const draft = readStoredJson<Draft>("local", ONBOARDING_DRAFT_KEY);
      if (draft?.businessType) setBusinessType(draft.businessType);
      if (draft?.shopName) setShopName(draft.shopName);
      setStep(draft?.step && draft.step !== "signup" && draft.step !== "set-pin" ? draft.step : "business-type");
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (auth.loading || !auth.shopsReady || createMode) return;
    if (auth.isAdmin || auth.isOwner) navigate("/admin", { replace: true });
    else if (auth.shops.length > 0 && step !== "set-pin") {
      navigate(auth.shops.length > 1 && !auth.activeShop ? "/select-shop" : "/dashboard", { replace: true });
    }
  }, [auth.loading, auth.shopsReady, auth.isAdmin, auth.isOwner, auth.shops.length, auth.activeShop, createMode, step, navigate]);

  useEffect(() => {
    if (userId && step !== "signup" && step !== "set-pin") {
      writeStored("local", ONBOARDING_DRAFT_KEY, JSON.stringify({ step, businessType, shopName }));
    }
  }, [userId, step, businessType, shopName]);

  const signUp = async () => {
    if (!email.trim() || password.length < 6) return error("Please enter a valid email and password (min 6 characters).");
    if (password !== confirm) return error("Passwords do not match.");
    setBusy(true);
    try {
      const { data, error: e } = await signUpWithPassword(email.trim(), password, `${getSiteUrl()}/login`);
      if (e) return error(e.message);
      if (data.user && (data.user.identities ?? []).length === 0) return setExists(true);
      if (data.session && data.user) {
        setUserId(data.user.id);
        setStep("business-type");
        return;
      }
      setMessage({
        type: "info",
        text: "Almost there! We've sent a confirmation email. Click the link in the email to verify your account, then come back to continue.",
      });
    } catch {
      error("Sign up failed");
    } finally {
      setBusy(false);
    }
  };

  const createShop = async () => {
    if (!shopName.trim()) return error("Please enter your shop name.");
    if (!userId) return error("User not authenticated.");
    setBusy(true);
    try {
      const result = await postCreateShopApi(shopName.trim(), userId, businessType);
      if (!result.ok || !result.shop) return error(result.error || "Failed to create shop.");
      setMessage({ type: "success", text: "Your shop is ready!" });
      try {
        await auth.refreshShops();
        await auth.setActiveShop(result.shop.id);
      } catch (e) {
        console.warn("[GetStarted] Failed to refresh active shop after create:", e);
      }
      removeStored("local", ONBOARDING_DRAFT_KEY);
      setTimeout(() => setStep("set-pin"), 1_200);
    } finally {
      setBusy(false);
    }
  };

  const goOn = () => navigate(createMode ? "/select-shop" : "/dashboard", { replace: true });

  const savePin = async () => {
    if (!/^\d{4,8}$/.test(pin)) return error("PIN must be 4–8 digits.");
    if (pin !== pinConfirm) return error("PINs do not match.");
    if (!userId) return error("User ID missing. Please try again.");
    try {
      const result = await setAppPin(pin, userId);
      if (!result.success) return error(result.error || "Failed to set PIN.");
      window.dispatchEvent(new CustomEvent(APP_PIN_CHANGED_EVENT));
      setMessage({ type: "success", text: "PIN set! Redirecting..." });
      setTimeout(goOn, 1_200);
    } catch {
      error("Network error. Try again.");
    }
  };

  const digits = (v: string) => v.replace(/\D/g, "").slice(0, 8);

  return (
    <main className="auth-page">
      <div className="auth-card wide">
        <h1>Get started with Halvorine POS</h1>
        {step === "signup" &&
          (exists ? (
            <div>
              <h2>Account Already Exists</h2>
              <p>This email is already registered. Please log in instead.</p>
              <button onClick={() => navigate("/login")}>Go to sign in</button>
              <button onClick={() => setExists(false)}>Back</button>
            </div>
          ) : (
            <form
              onSubmit={(e) => {
                e.preventDefault();
                void signUp();
              }}
            >
              <label>
                Email
                <input type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
              </label>
              <label>
                Password
                <input type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
              </label>
              <label>
                Confirm password
                <input type="password" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
              </label>
              <button type="submit" disabled={busy}>
                Create account
              </button>
            </form>
          ))}
        {step === "business-type" && (
          <div className="business-types">
            {BUSINESS_TYPES.map((t) => (
              <button
                key={t.key}
                className={t.key === businessType ? "business-type active" : "business-type"}
                onClick={() => {
                  setBusinessType(t.key);
                  setStep("create-shop");
                }}
              >
                <strong>{t.name}</strong>
                <span>{t.description}</span>
              </button>
            ))}
          </div>
        )}
        {step === "create-shop" && (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void createShop();
            }}
          >
            <label>
              Shop name
              <input value={shopName} onChange={(e) => setShopName(e.target.value)} />
            </label>
            <button type="submit" disabled={busy || !shopName.trim()}>
              Continue
            </button>
            <button type="button" className="link-button" onClick={() => setStep("business-type")}>
              Back
            </button>
          </form>
        )}
        {step === "set-pin" && (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void savePin();
            }}
          >
            <label>
              App PIN (4–8 digits)
              <input type="password" inputMode="numeric" value={pin} onChange={(e) => setPin(digits(e.target.value))} />
            </label>
            <label>
              Confirm PIN
              <input type="password" inputMode="numeric" value={pinConfirm} onChange={(e) => setPinConfirm(digits(e.target.value))} />
            </label>
            <button type="submit" disabled={pin.length < 4 || pin !== pinConfirm}>
              Set PIN &amp; Continue
            </button>
            <button type="button" className="link-button" onClick={goOn}>
              Skip for Now
            </button>
          </form>
        )}
        {userId && (
          <button
            className="link-button"
            onClick={() =>
              void auth
                .signOut()
                .then(() => navigate("/", { replace: true }))
                .catch((e) => error(errorMessage(e)))
            }
          >
            Sign Out
          </button>
        )}
      </div>
      <MessageToast message={message} onClose={() => setMessage(null)} closeOnActivity={false} />
    </main>
  );
}
