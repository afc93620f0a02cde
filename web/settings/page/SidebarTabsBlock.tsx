// Settings → Security: which pages the sidebar shows, and in what order, for everyone at the shop.
import { useState } from "react";
import { moveNavItem, NAV_ITEMS, normalizeNavLayout, toggleNavHidden } from "../navLayout";
import { saveSettingsColumns } from "../securitySettings";
import { useSettings } from "../SettingsProvider";
import { Section } from "./fields";
import type { PageMessage } from "./useSettingsForm";
import "./blocks.css";

const labelOf = (href: string) => NAV_ITEMS.find((i) => i.href === href)?.label ?? href;

export function SidebarTabsBlock({ shopId, show }: { shopId: string; show: (m: PageMessage) => void }) {
  const { settings, refresh } = useSettings();
  const [draft, setDraft] = useState<ReturnType<typeof normalizeNavLayout> | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const layout = draft ?? normalizeNavLayout(settings?.nav_layout);
  return (
    <Section id="settings-sec-sidebar" title="Sidebar tabs">
      <p>
        Choose which tabs appear in the navbar and the order they appear. This applies to everyone at this shop. A role that is blocked
        under Access rules still cannot open a tab. Settings stays available so this page can be opened again.
      </p>
      <ol className="settings-plain-list" aria-label="Sidebar tabs">
        {layout.order.map((href, i) => {
          const label = labelOf(href);
          return (
            <li key={href} className="till-row">
              <label>
                <input
                  type="checkbox"
                  checked={href === "/settings" || !layout.hidden.includes(href)}
                  disabled={href === "/settings"}
                  onChange={() => setDraft(toggleNavHidden(layout, href))}
                />
                {label}
              </label>
              <button
                type="button"
                aria-label={`Move ${label} up`}
                disabled={i === 0}
                onClick={() => setDraft(moveNavItem(layout, href, -1))}
              >
                ↑
              </button>
              <button
                type="button"
                aria-label={`Move ${label} down`}
                disabled={i === layout.order.length - 1}
                onClick={() => setDraft(moveNavItem(layout, href, 1))}
              >
                ↓
              </button>
            </li>
          );
        })}
      </ol>
      {error && <p role="alert">{error}</p>}
      <button
        type="button"
        disabled={saving}
        onClick={async () => {
          setSaving(true);
          const r = await saveSettingsColumns(shopId, { nav_layout: layout });
          setSaving(false);
          if (!r.ok) return setError(r.error ?? "Failed to save");
          setError(null);
          setDraft(null);
          show({ kind: "success", text: "Sidebar saved." });
          await refresh({ silent: true });
        }}
      >
        {saving ? "Saving…" : "Save sidebar"}
      </button>
    </Section>
  );
}
