// The audit log a page of 50 at a time, by kind, and who joined in the last 30 days.
import { useEffect, useState } from "react";
import { fetchAdminAuditLog, type AuditPage } from "../data/platformAdmin";
import { AUDIT_PAGE_SIZE, auditDetails, auditEvent, auditSource, formatDay, formatMoment } from "./adminRules";

const FILTERS = [
  { key: "all", label: "All Events" },
  { key: "admin", label: "Admin Actions" },
  { key: "security", label: "Security" },
  { key: "users", label: "User Activity" },
] as const;

const EMPTY: AuditPage = { logs: [], count: 0, recentUsers: [] };

export function AuditTab() {
  const [filter, setFilter] = useState<string>("all");
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<AuditPage>(EMPTY);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    void fetchAdminAuditLog(offset, AUDIT_PAGE_SIZE, filter).then((result) => {
      if (!live) return;
      setLoading(false);
      if (result.ok) setPage(result.value);
      else {
        console.error("Audit log error:", result.error);
        setPage(EMPTY);
      }
    });
    return () => {
      live = false;
    };
  }, [offset, filter]);

  const showUsers = filter === "all" || filter === "users";
  const showEvents = filter !== "users";
  const nothing = !loading && page.logs.length === 0 && page.recentUsers.length === 0;
  return (
    <div className="admin-tab" data-testid="admin-audit">
      <div className="admin-filters" role="group" aria-label="Event kind">
        {FILTERS.map((f) => (
          <button
            key={f.key}
            type="button"
            aria-pressed={filter === f.key}
            onClick={() => {
              setFilter(f.key);
              setOffset(0);
            }}
          >
            {f.label}
          </button>
        ))}
      </div>
      {nothing && (
        <div className="admin-cards">
          <div className="admin-card">
            <strong>Admin Actions</strong>
            <p>Changes made by platform administrators: shops edited, users promoted or demoted.</p>
          </div>
          <div className="admin-card">
            <strong>Security Events</strong>
            <p>Sign-in failures, password resets and other security-related events.</p>
          </div>
          <div className="admin-card">
            <strong>User Activity</strong>
            <p>New users joining the platform and their latest sign-ins.</p>
          </div>
        </div>
      )}
      {showUsers && page.recentUsers.length > 0 && (
        <section>
          <h3>Recent User Activity (30 days)</h3>
          <table className="admin-table">
            <thead>
              <tr>
                <th>User</th>
                <th>Joined</th>
                <th>Last Sign In</th>
              </tr>
            </thead>
            <tbody>
              {page.recentUsers.map((u) => (
                <tr key={u.id}>
                  <td>{u.email ?? "—"}</td>
                  <td>{formatDay(u.created_at)}</td>
                  <td>{formatMoment(u.last_sign_in_at)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {showEvents && (
        <section>
          <h3>Event Log</h3>
          <p className="admin-muted">{page.count} total entries</p>
          {page.logs.length === 0 ? (
            <p className="admin-muted">No events in this category yet</p>
          ) : (
            <table className="admin-table">
              <thead>
                <tr>
                  <th>Time</th>
                  <th>Source</th>
                  <th>Event</th>
                  <th>Details</th>
                </tr>
              </thead>
              <tbody>
                {page.logs.map((row) => (
                  <tr key={row.id}>
                    <td>{formatMoment(row.created_at)}</td>
                    <td>{auditSource(row)}</td>
                    <td>{auditEvent(row)}</td>
                    <td>{auditDetails(row)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div className="admin-actions">
            <button type="button" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - AUDIT_PAGE_SIZE))}>
              Previous
            </button>
            <button type="button" disabled={offset + AUDIT_PAGE_SIZE >= page.count} onClick={() => setOffset(offset + AUDIT_PAGE_SIZE)}>
              Next
            </button>
          </div>
        </section>
      )}
    </div>
  );
}
