// Explains why a permission is asked for before the platform asks.
import { PERMISSION_TEXTS, type PermissionKind } from "./camera";

export function PermissionExplainerDialog({
  kind,
  open,
  allow,
  deny,
}: {
  kind: PermissionKind;
  open: boolean;
  allow: () => void;
  deny: () => void;
}) {
  if (!open) return null;
  const text = PERMISSION_TEXTS[kind];
  return (
    <div className="permission-explainer" role="dialog" aria-label={text.title}>
      <h3>{text.title}</h3>
      <p>{text.description}</p>
      <p>{text.why}</p>
      <button type="button" onClick={allow}>
        Allow
      </button>
      <button type="button" onClick={deny}>
        Not Now
      </button>
    </div>
  );
}
