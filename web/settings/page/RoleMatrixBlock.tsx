// Settings → Security → "Role access": which staff roles may open each page, tab and till capability.
import { useState } from "react";
import { STAFF_ROLES } from "../../auth/roles";
import { useSettings } from "../SettingsProvider";
import { ROLE_MATRIX_ROWS, roleMatrixFromConfig, saveSettingsColumns, toggleRole, type RoleMatrix } from "../securitySettings";
import { Section } from "./fields";
import type { PageMessage } from "./useSettingsForm";

export function RoleMatrixBlock({ shopId, show }: { shopId: string; show: (m: PageMessage) => void }) {
  const { settings, refresh } = useSettings();
  const [matrix, setMatrix] = useState<RoleMatrix | null>(null);
  const shown = matrix ?? roleMatrixFromConfig(settings?.role_access_config);
  return (
    <Section id="settings-sec-roles" title="Role access">
      <p>
        Control which staff roles can access each page, settings tab, and POS capabilities. By default, most pages are open to all roles.
      </p>
      <ul>
        <li>Stats (live & historical) defaults to admin and director.</li>
        <li>Adding inventory from an unknown barcode at the till defaults to manager, admin and director.</li>
        <li>Settings (page entry) lets a role open the page; it does not grant the tabs inside it.</li>
      </ul>
      <table>
        <thead>
          <tr>
            <th>Area</th>
            {STAFF_ROLES.map((r) => (
              <th key={r}>{r}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {ROLE_MATRIX_ROWS.map(([key, label]) => (
            <tr key={key}>
              <td style={label.startsWith("→") ? { paddingLeft: 20 } : undefined}>{label}</td>
              {STAFF_ROLES.map((role) => {
                const allowed = shown[key]?.includes(role) ?? true;
                return (
                  <td key={role}>
                    <button
                      type="button"
                      aria-label={`${label} — ${role}`}
                      aria-pressed={allowed}
                      onClick={() => setMatrix(toggleRole(shown, key, role))}
                    >
                      {allowed ? "✓" : "—"}
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <button
        type="button"
        onClick={async () => {
          const r = await saveSettingsColumns(shopId, { role_access_config: shown });
          if (!r.ok) return show({ kind: "error", text: `Failed to save: ${r.error}` });
          show({ kind: "success", text: "Access control settings saved." });
          setMatrix(null);
          await refresh({ silent: true });
        }}
      >
        Save Access Rules
      </button>
      <button type="button" onClick={() => setMatrix(roleMatrixFromConfig({}))}>
        Reset Defaults
      </button>
      <p>
        <strong>Note:</strong> Page-level and tab-level controls control navigation visibility. Page-level password/PIN protection (Reports
        director password, Inventory manager PIN) still applies even if a role has access here.
      </p>
    </Section>
  );
}
