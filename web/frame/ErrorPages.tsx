// The application's error pages: whole-app failure, the settings page's boundary and 404.
import { Component, type ErrorInfo, type ReactNode } from "react";

const CHUNK_ERRORS = ["Failed to load chunk", "ChunkLoadError", "Loading chunk", "dynamically imported module"];
const SUPPORT_EMAIL = "support@halvorinepos.co";

async function reloadFresh(): Promise<void> {
  try {
    const regs = (await navigator.serviceWorker?.getRegistrations?.()) ?? [];
    for (const r of regs) await r.unregister().catch(() => undefined);
  } catch {
    // carry on
  }
  try {
    if (typeof caches !== "undefined") for (const key of await caches.keys()) await caches.delete(key);
  } catch {
    // carry on
  }
  window.location.href = `${window.location.pathname}?_reload=${Date.now()}`;
}

interface BoundaryState {
  error: Error | null;
}

export class GlobalErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null };
  static getDerivedStateFromError(error: Error): BoundaryState {
    return { error };
  }
  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error("[Global Error] Caught:", error, info.componentStack);
  }
  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const chunk = CHUNK_ERRORS.some((c) => (error.message ?? "").includes(c));
    return (
      <main className="error-page">
        <h1>Something went wrong</h1>
        {error.message && <pre className="error-message">{error.message}</pre>}
        {chunk ? (
          <>
            <p>The app needs to refresh to load the latest version. This can happen after an update.</p>
            <button onClick={() => void reloadFresh()}>Reload App</button>
          </>
        ) : (
          <>
            <p>An unexpected error occurred. Try refreshing the page.</p>
            <button onClick={() => this.setState({ error: null })}>Try Again</button>
            <button onClick={() => window.location.reload()}>Reload Page</button>
          </>
        )}
      </main>
    );
  }
}

export class SettingsErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null };
  static getDerivedStateFromError(error: Error): BoundaryState {
    return { error };
  }
  componentDidCatch(error: Error) {
    console.error("[Settings] Error boundary caught:", error);
  }
  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <section className="panel error-panel">
        <h2>Something went wrong</h2>
        <p>We couldn't load the settings page. This is usually temporary — try refreshing.</p>
        {error.message && <pre className="error-message">{error.message}</pre>}
        <button onClick={() => this.setState({ error: null })}>Try Again</button>
        <button onClick={() => window.location.reload()}>Reload Page</button>
      </section>
    );
  }
}

export function NotFoundPage() {
  return (
    <main className="error-page" data-testid="not-found">
      <h1>404</h1>
      <h2>Well, this is awkward…</h2>
      <p>
        We don't know how you got here either, but this page doesn't exist. Maybe it moved, maybe it never existed, or maybe you just like
        exploring dead ends.
      </p>
      <div className="actions">
        <a className="button" href="/login">
          Sign In
        </a>
        <a className="button" href="/">
          Go Home
        </a>
      </div>
      <p>
        If you think this is a mistake, contact support at <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>
      </p>
    </main>
  );
}
