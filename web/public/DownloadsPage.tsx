// "/downloads": the installers per platform, updates, and help when an install goes wrong.
import { Link } from "react-router-dom";
import { PublicLayout } from "./PublicLayout";

const PLATFORMS = [
  {
    name: "macOS",
    link: "/downloads/macos/latest.json",
    action: "Download for macOS",
    guide: "Open the disk image and drag Halvo POS into Applications.",
  },
  {
    name: "Windows",
    link: "/downloads/windows/latest.json",
    action: "Download for Windows",
    guide: "Run the installer; it installs for the current user and adds a Start menu entry.",
  },
  {
    name: "Linux",
    link: "/downloads/linux/latest.json",
    action: "Download for Linux",
    guide: "Make the AppImage executable (chmod +x) and run it.",
  },
  {
    name: "Android",
    link: "/downloads/android/latest.json",
    action: "Get it for Android",
    guide: "Install from the store, or allow installs from your browser for the package.",
  },
  { name: "iOS", link: "/downloads/ios/latest.json", action: "Get it for iOS", guide: "Install from the App Store on an iPhone or iPad." },
];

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
        {PLATFORMS.map((p) => (
          <div className="public-card" key={p.name}>
            <h3>{p.name}</h3>
            <a className="public-button" href={p.link}>
              {p.action}
            </a>
          </div>
        ))}
      </section>
      <section>
        <h2>Installer signatures</h2>
        <p>
          Every installer is signed. The signature of each current installer is published with it in the release feed (
          <a href="/updates.json">updates.json</a>), and the program checks it before installing an update.
        </p>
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
