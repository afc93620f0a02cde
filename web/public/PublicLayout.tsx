// The header, footer and frame of the pages a visitor sees without signing in.
import { useEffect, useState, type ReactNode } from "react";
import { Link } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { useTheme } from "../settings/ThemeProvider";
import { AppUpdateBanner } from "../shell/updates/AppUpdateBanner";
import { retryQueuedContactMessages } from "../data/emailSend";
import { SUPPORT_EMAIL } from "../data/config";
import "./public.css";

const LINKS = [
  { to: "/downloads", label: "Downloads" },
  { to: "/guide", label: "Guide" },
  { to: "/security", label: "Security" },
  { to: "/contact", label: "Contact" },
];

function AccountLinks() {
  const { user, activeShop, signOut } = useAuth();
  if (!user) {
    return (
      <>
        <Link to="/login">Sign In</Link>
        <Link className="public-button" to="/get-started">
          Get Started
        </Link>
      </>
    );
  }
  return (
    <>
      <Link to="/select-shop">My Shop Spaces</Link>
      {activeShop ? (
        <Link className="public-button" to="/dashboard">
          Dashboard
        </Link>
      ) : (
        <Link className="public-button" to="/get-started">
          Get Started
        </Link>
      )}
      <button type="button" onClick={() => void signOut()}>
        Sign Out
      </button>
    </>
  );
}

function LandingNav() {
  const { toggleTheme } = useTheme();
  const [open, setOpen] = useState(false);
  return (
    <header className="landing-nav">
      <Link to="/" className="landing-nav__brand">
        <span className="landing-nav__mark" aria-hidden="true">
          H
        </span>
        Halvo POS
      </Link>
      <nav className="landing-nav__links" aria-label="Site">
        {LINKS.map((l) => (
          <Link key={l.to} to={l.to}>
            {l.label}
          </Link>
        ))}
        <AccountLinks />
      </nav>
      <button type="button" title="Toggle theme" onClick={toggleTheme}>
        ◐
      </button>
      <button type="button" className="landing-nav__menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        Menu
      </button>
      {open && (
        <nav className="landing-nav__list" aria-label="Menu">
          {LINKS.map((l) => (
            <Link key={l.to} to={l.to} onClick={() => setOpen(false)}>
              {l.label}
            </Link>
          ))}
          <AccountLinks />
        </nav>
      )}
    </header>
  );
}

function PublicFooter() {
  return (
    <footer className="public-footer">
      <nav aria-label="Pages">
        <Link to="/">Home</Link>
        {LINKS.map((l) => (
          <Link key={l.to} to={l.to}>
            {l.label}
          </Link>
        ))}
        <Link to="/privacy-policy">Privacy Policy</Link>
        <Link to="/terms-of-service">Terms of Service</Link>
        <Link to="/dpa">DPA</Link>
      </nav>
      <p>
        Questions? <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>
      </p>
      <p>Halvo POS · a product of Halvorine</p>
    </footer>
  );
}

export function PublicLayout({ children, updates = false }: { children: ReactNode; updates?: boolean }) {
  // A contact message that could not be sent earlier goes as soon as the visitor is back online.
  useEffect(() => {
    void retryQueuedContactMessages();
    const retry = () => void retryQueuedContactMessages();
    window.addEventListener("online", retry);
    return () => window.removeEventListener("online", retry);
  }, []);
  return (
    <div className="public-site">
      <LandingNav />
      {updates && <AppUpdateBanner />}
      <main className="public-main">{children}</main>
      <PublicFooter />
    </div>
  );
}

/** A page of numbered sections, as the legal pages are. */
export function SectionedPage({
  title,
  updated,
  sections,
}: {
  title: string;
  updated: string;
  sections: { title: string; text: string }[];
}) {
  return (
    <PublicLayout>
      <article className="public-prose">
        <h1>{title}</h1>
        <p className="public-muted">Last updated {updated}</p>
        {sections.map((s, i) => (
          <section key={s.title}>
            <h2>
              {i + 1}. {s.title}
            </h2>
            <p>{s.text}</p>
          </section>
        ))}
      </article>
    </PublicLayout>
  );
}
