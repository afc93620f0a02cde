export const APP_VERSION = "3.11.423";

export function AppVersionLabel() {
  return (
    <p className="version-label">
      Version: <code>v{APP_VERSION}</code>
    </p>
  );
}
