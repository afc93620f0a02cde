// The platform's counts, where it runs, and a way to its settings.
import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { fetchPlatformStats, PLATFORM_ADDRESSES, type PlatformStats } from "../data/platformAdmin";
import { backendProjectId } from "./adminRules";
import { CountCards, type Notify } from "./adminParts";

export function PlatformTab({ notify }: { notify: Notify }) {
  const [stats, setStats] = useState<PlatformStats | null>(null);
  useEffect(() => {
    let live = true;
    void fetchPlatformStats().then((result) => {
      if (!live) return;
      if (result.ok) setStats(result.value);
      else notify("error", result.error);
    });
    return () => {
      live = false;
    };
  }, [notify]);
  return (
    <div className="admin-tab" data-testid="admin-platform">
      <CountCards
        cards={[
          ["Total Shops", stats?.totalShops ?? null],
          ["Total Users", stats?.totalUsers ?? null],
          ["Total Staff", stats?.totalStaff ?? null],
          ["New This Month", stats?.newThisMonth ?? null],
        ]}
      />
      <div className="admin-card">
        <h3>Environment</h3>
        <dl>
          <dt>App URL</dt>
          <dd>{PLATFORM_ADDRESSES.product}</dd>
          <dt>Back-end project</dt>
          <dd>{backendProjectId(PLATFORM_ADDRESSES.backend)}</dd>
        </dl>
      </div>
      <div className="admin-card">
        <h3>Quick Actions</h3>
        <Link to="/settings">Platform Settings</Link>
      </div>
    </div>
  );
}
