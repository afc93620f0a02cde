// "/downloads": the installers per platform, updates, and help when an install goes wrong.
import { Link } from "react-router-dom";
import { isDesktopShell } from "../bridge/edition";
import { openExternalUrl } from "../bridge/externalUrl";
import release from "../static/updates.json";
import { PublicLayout } from "./PublicLayout";

interface ReleaseEntry {
  url?: string | null;
  storeUrl?: string | null;
  signature?: string | null;
  sizeFormatted?: string | null;
}

const PLATFORMS = [
  {
    key: "macos",
    name: "macOS",
    action: "Download for macOS",
    guide: "Open the disk image and drag Halvo POS into Applications.",
  },
  {
    key: "windows",
    name: "Windows",
    action: "Download for Windows",
    guide: "Run the installer; it installs for the current user and adds a Start menu entry.",
  },
  {
    key: "linux",
    name: "Linux",
    action: "Download for Linux",
    guide: "Make the AppImage executable (chmod +x) and run it.",
  },
  {
    key: "android",
    name: "Android",
    action: "Get it for Android",
    guide: "Install from the store, or allow installs from your browser for the package.",
  },
  { key: "ios", name: "iOS", action: "Get it for iOS", guide: "Install from the App Store on an iPhone or iPad." },
];

/**
 * The installer or store address of a platform in the current release, or null when the release has
 * none (its entry only points back at the downloads page).
 */
export function installerLink(entry: ReleaseEntry | undefined): string | null {
  if (!entry) return null;
  if (entry.storeUrl) return entry.storeUrl;
  try {
    const file = new URL(entry.url ?? "").pathname.split("/").pop() ?? "";
    return /\.[a-z0-9]+$/i.test(file) ? entry.url! : null;
  } catch {
    return null;
  }
}

const RELEASE = (release as { platforms?: Record<string, ReleaseEntry> }).platforms ?? {};

function InstallerButton({ href, label }: { href: string; label: string }) {
  return (
    <a
      className="public-button"
      href={href}
      onClick={(e) => {
        // The desktop window hands outside addresses to the system's browser.
        if (!isDesktopShell()) return;
        e.preventDefault();
        void openExternalUrl(href);
      }}
    >
      {label}
    </a>
  );
}

const TROUBLESHOOTING = [
  ["Blank screen after starting", "Quit the program completely and start it again; if it stays blank, reinstall the latest version."],
  ["macOS security warning", "Open System Settings → Privacy & Security and choose Open Anyway for Halvo POS."],
  ["Windows SmartScreen", "Choose More info, then Run anyway; the installer is signed by Halvorine."],
  [
    "Windows Smart App Control blocks the app every day",
    "Install the latest version, which is signed for Smart App Control, or turn Smart App Control to evaluation mode.",
  ],
  ["Android install blocked", "Allow installs from this source in the Android settings, then open the downloaded file again."],
  ["Update not installing", "Close every window of the program, then choose Update Now again; or download the installer here."],
  ["Linux AppImage not running", "Make the file executable and install libfuse2 if your distribution asks for FUSE."],
];

export function DownloadsPage() {
  return (
    <PublicLayout updates>
      <h1>Downloads</h1>
      <section className="public-grid" aria-label="Platforms">
        {PLATFORMS.map((p) => {
          const entry = RELEASE[p.key];
          const link = installerLink(entry);
          return (
            <div className="public-card" key={p.name} data-testid={`download-${p.key}`}>
              <h3>{p.name}</h3>
              {link ? (
                <>
                  <InstallerButton href={link} label={p.action} />
                  {entry?.sizeFormatted && <p className="public-muted">{entry.sizeFormatted}</p>}
                </>
              ) : (
                <>
                  <p className="public-muted">No installer in this release yet.</p>
                  <Link to="/login">Use it in your browser</Link>
                </>
              )}
            </div>
          );
        })}
      </section>
      <section>
        <h2>Installer signatures</h2>
        <p>Every installer is signed, and the program checks the signature before it installs an update.</p>
        {PLATFORMS.some((p) => RELEASE[p.key]?.signature) ? (
          <dl>
            {PLATFORMS.filter((p) => RELEASE[p.key]?.signature).map((p) => (
              <div key={p.name}>
                <dt>{p.name}</dt>
                <dd>
                  <code className="public-signature">{RELEASE[p.key]!.signature}</code>
                </dd>
              </div>
            ))}
          </dl>
        ) : (
          <p className="public-muted">The signatures of this release are published with its signed installers.</p>
        )}
      </section>
      <section>
        <h2>Automatic updates</h2>
        <p>The desktop program checks for updates when it starts and offers the new version at the top of the window.</p>
      </section>
      <section>
        <h2>Use it in your browser</h2>
        <p>
          No install needed: <Link to="/login">sign in</Link> from any modern browser.
        </p>
      </section>
      <section>
        <h2>Installation guides</h2>
        <dl>
          {PLATFORMS.map((p) => (
            <div key={p.name}>
              <dt>{p.name}</dt>
              <dd>{p.guide}</dd>
            </div>
          ))}
        </dl>
      </section>
      <section>
        <h2>Troubleshooting</h2>
        {TROUBLESHOOTING.map(([title, text]) => (
          <details key={title}>
            <summary>{title}</summary>
            <p>{text}</p>
          </details>
        ))}
      </section>
    </PublicLayout>
  );
}
