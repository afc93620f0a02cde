// The staff page: the team's performance for a period ("leaderboard") and who is off when ("diary").
// Staff records themselves are edited in Settings → People; this page only reads them.
import { useSearchParams } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { useOnline } from "../data/useOnline";
import { DiaryTab } from "./DiaryTab";
import { LeaderboardTab } from "./LeaderboardTab";
import { useStaffData } from "./useStaffData";
import "./staff.css";

export function StaffPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const [params, setParams] = useSearchParams();
  const tab = params.get("tab") === "diary" ? "diary" : "leaderboard";
  const data = useStaffData(shopId);
  const online = useOnline();

  const show = (next: "leaderboard" | "diary") => {
    const p = new URLSearchParams(params);
    if (next === "diary") p.set("tab", "diary");
    else {
      p.delete("tab");
      p.delete("view");
    }
    setParams(p, { replace: true });
  };

  return (
    <div className="panel staff-page" data-testid="staff-page">
      <header className="staff-head">
        <h1>Staff</h1>
        <div className="staff-tabs" role="tablist">
          <button role="tab" aria-selected={tab === "leaderboard"} onClick={() => show("leaderboard")}>
            Leaderboard
          </button>
          <button role="tab" aria-selected={tab === "diary"} onClick={() => show("diary")}>
            Diary
          </button>
        </div>
      </header>
      {(data.offlineEmpty || (!online && !data.staff.length)) && (
        <p className="staff-note warn">You are offline. Showing locally cached data — some metrics may be incomplete.</p>
      )}
      {!shopId ? (
        <p className="staff-empty">Choose a shop to see its staff.</p>
      ) : tab === "diary" ? (
        <DiaryTab shopId={shopId} staff={data.staff} view={params.get("view")} />
      ) : (
        <LeaderboardTab shopId={shopId} data={data} />
      )}
    </div>
  );
}
