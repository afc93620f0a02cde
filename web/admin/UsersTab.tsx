// Every user but the platform owners: promote or demote an administrator, send a password reset.
import { useCallback, useEffect, useState } from "react";
import { sendPasswordReset } from "../data/backendActions";
import { useAuth } from "../auth/AuthContext";
import { fetchAdminUsers, setSuperAdmin, type AdminUser } from "../data/platformAdmin";
import { filterUsers, formatDay } from "./adminRules";
import type { Notify } from "./adminParts";

export function UsersTab({ notify }: { notify: Notify }) {
  const selfId = useAuth().user?.id ?? null;
  const [users, setUsers] = useState<AdminUser[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [busy, setBusy] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    const result = await fetchAdminUsers();
    setLoading(false);
    if (result.ok) setUsers(result.value);
    else notify("error", result.error);
  }, [notify]);

  useEffect(() => {
    void load();
  }, [load]);

  const toggleAdmin = async (u: AdminUser) => {
    setBusy(u.id);
    const result = await setSuperAdmin(u.id, !u.is_super_admin);
    setBusy(null);
    if (!result.ok) return notify("error", result.error);
    notify("success", `User ${u.is_super_admin ? "demoted" : "promoted to admin"}.`);
    void load();
  };

  const resetPassword = async (u: AdminUser) => {
    if (!u.email) return notify("error", "User email not found");
    setBusy(u.id);
    const result = await sendPasswordReset(u.email, `${window.location.origin}/login`);
    setBusy(null);
    if (!result.success) return notify("error", result.error || "Failed to send reset email");
    notify("success", `Password reset email sent to ${u.email}.`);
  };

  const listed = filterUsers(users, "");
  const shown = filterUsers(users, search);
  return (
    <div className="admin-tab" data-testid="admin-users">
      <div className="admin-filters">
        <input
          type="search"
          placeholder="Search users by email or name..."
          aria-label="Search users"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {loading ? (
        <p className="admin-muted">Loading…</p>
      ) : shown.length === 0 ? (
        <div className="admin-empty">
          <strong>No users found</strong>
          {listed.length === 0 && <p>Platform owner accounts are hidden from this list.</p>}
        </div>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>User</th>
              <th>Shops</th>
              <th>Joined</th>
              <th>Last Login</th>
              <th>Admin</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((u) => (
              <tr key={u.id}>
                <td>
                  <strong>{u.email ?? "—"}</strong>
                  {u.full_name && <div className="admin-muted">{u.full_name}</div>}
                </td>
                <td>{u.shop_count === 0 ? "No shop" : u.shop_count}</td>
                <td>{formatDay(u.created_at)}</td>
                <td>{formatDay(u.last_sign_in_at)}</td>
                <td>
                  <span className={u.is_super_admin ? "admin-badge on" : "admin-badge"}>{u.is_super_admin ? "Super Admin" : "User"}</span>
                </td>
                <td className="admin-row-actions">
                  {/* An administrator never demotes himself: the console would close behind him. */}
                  {u.id !== selfId && (
                    <button type="button" disabled={busy === u.id} onClick={() => void toggleAdmin(u)}>
                      {u.is_super_admin ? "Demote" : "Make Admin"}
                    </button>
                  )}
                  <button type="button" disabled={busy === u.id} onClick={() => void resetPassword(u)}>
                    Reset Password
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
