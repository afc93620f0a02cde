// The first screen of the day: the shop-wide search, counters of open, waiting and ready repairs, low
// stock and today's sales, the repairs waiting for parts with their supplier e-mails, the newest
// repairs and the low-stock list. Everything is read from this device's copy of the shop.
import "./dashboard.css";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { notifyLocalDataChanged, type LocalRow } from "../data/storage";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { useCurrentStaff } from "../auth/currentStaff";
import { changeRepairStatus } from "../repairs/repairActions";
import type { Repair } from "../repairs/repairRecord";
import { getPartsOrderRecipient } from "../orders/orderEmail";
import { getBusinessVocabulary } from "../settings/businessVocabulary";
import { formatDate } from "../settings/formatting";
import { getRepairStatusLabel, getRepairStatuses } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { customerName, deviceName, issueText, partLines, shortTicketNumber } from "./dashboardRules";
import { loadDashboard, loadPartsToOrder, type DashboardData } from "./dashboardData";
import { GlobalSearch } from "./GlobalSearch";
import { emailPartsToOrder } from "./partsOrderEmail";
import { said, type Result } from "../shared/result";

function Card(props: { count: number; label: string; to?: string; onClick?: () => void; expanded?: boolean; warn?: boolean }) {
  const body = (
    <>
      <span className="count">{props.count}</span>
      <span className="label">{props.label}</span>
    </>
  );
  const className = props.warn && props.count > 0 ? "dashboard-card warn" : "dashboard-card";
  if (props.to) {
    return (
      <Link className={className} to={props.to} data-testid={`card-${props.label}`}>
        {body}
      </Link>
    );
  }
  return (
    <button className={className} onClick={props.onClick} aria-expanded={props.expanded} data-testid={`card-${props.label}`}>
      {body}
    </button>
  );
}

export function DashboardPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const navigate = useNavigate();
  const vocabulary = getBusinessVocabulary(auth?.activeShop?.shop_type);
  const [data, setData] = useState<DashboardData | null>(null);
  const [loading, setLoading] = useState(true);
  const [partsOpen, setPartsOpen] = useState(false);
  const [waiting, setWaiting] = useState<LocalRow[] | null>(null);
  const [sending, setSending] = useState(false);
  const [sendResult, setSendResult] = useState<Result<string> | null>(null);

  const load = useCallback(
    (silent: boolean) => {
      if (!shopId) return;
      if (!silent) setLoading(true);
      loadDashboard(shopId)
        .then(setData)
        .catch((error: unknown) => console.warn("[Dashboard] Could not read the shop on this device:", error))
        .finally(() => setLoading(false));
    },
    [shopId],
  );
  useEffect(() => load(false), [load]);
  useShopDataRefresh(shopId, load);
  // The repairs waiting for parts are read once their panel is open, and again each time the rest is.
  useEffect(() => {
    if (!partsOpen || !shopId || !data) return;
    let current = true;
    loadPartsToOrder(shopId)
      .then((rows) => current && setWaiting(rows))
      .catch((error: unknown) => console.warn("[Dashboard] Could not read the repairs waiting for parts:", error));
    return () => {
      current = false;
    };
  }, [partsOpen, shopId, data]);

  const statuses = useMemo(() => getRepairStatuses(settings), [settings]);
  const partsLabel = statuses.find((s) => s.key === "parts_to_order")?.label || "Parts to order";
  const recipient = getPartsOrderRecipient(settings);

  const email = async (repairs: readonly LocalRow[]) => {
    if (!shopId || repairs.length === 0) return;
    setSending(true);
    setSendResult(await emailPartsToOrder(shopId, settings, repairs));
    setSending(false);
  };

  const setStatus = async (repair: LocalRow, status: string) => {
    if (!shopId || !status || status === repair.status) return;
    const result = await changeRepairStatus(
      shopId,
      repair as Repair,
      status,
      { id: staff?.id ?? null, name: staff?.name ?? null },
      settings,
    );
    if (!result.ok) console.warn("[Dashboard] Status update failed:", result.error);
    notifyLocalDataChanged("repairs", shopId);
    load(true);
  };

  if (!data) {
    return (
      <div className="dashboard" data-testid="dashboard">
        <h1>Dashboard</h1>
        <GlobalSearch />
        {loading && <p className="dashboard-empty">Loading…</p>}
      </div>
    );
  }
  const { counters } = data;
  const openRepair = (id: unknown) => navigate(`/repairs?view_repair=${encodeURIComponent(String(id))}`);

  return (
    <div className="dashboard" data-testid="dashboard">
      <header className="dashboard-header">
        <h1>Dashboard</h1>
        <Link to="/qr-generator">QR codes</Link>
      </header>
      <GlobalSearch />
      <div className="dashboard-cards">
        <Card count={counters.activeRepairs} label={vocabulary.dashboardStatLabel} to="/repairs" />
        <Card count={counters.partsToOrder} label={partsLabel} onClick={() => setPartsOpen((o) => !o)} expanded={partsOpen} warn />
        <Card count={counters.readyToCollect} label="Ready to collect" to="/repairs?status=ready" />
        <Card count={counters.lowStock} label="Low Stock Alerts" to="/inventory" warn />
        <Card count={counters.todayTransactions} label="Today's tickets" to="/sales-records" />
      </div>

      {partsOpen && (
        <section className="dashboard-panel" aria-label={partsLabel} data-testid="parts-panel">
          <h2>{partsLabel}</h2>
          <div className="actions">
            <button
              disabled={sending || !waiting || waiting.length === 0}
              title="Email the full parts-to-order list"
              onClick={() => waiting && void email(waiting)}
            >
              {sending ? "Sending…" : "Email list"}
            </button>
            <Link to="/repairs?status=parts_to_order">Open in Repairs</Link>
            <button onClick={() => setPartsOpen(false)}>Close</button>
          </div>
          <p className="hint">
            Place these supplier orders (usually once per day). After ordering, set status to <strong>Awaiting parts</strong>.
            {recipient ? ` Emails go to ${recipient}.` : " Configure the recipient under Settings → Email."}
          </p>
          {sendResult && (
            <p className={sendResult.ok ? "result" : "result error"} role="status">
              {said(sendResult)}
            </p>
          )}
          {!waiting ? (
            <p className="dashboard-empty">Loading…</p>
          ) : waiting.length === 0 ? (
            <p className="dashboard-empty">Nothing waiting for parts</p>
          ) : (
            <ul className="dashboard-list">
              {waiting.map((r) => {
                const issue = issueText(r, 80);
                const parts = partLines(r, 4);
                return (
                  <li key={String(r.id)} data-testid="parts-repair">
                    <button className="main" onClick={() => openRepair(r.id)}>
                      <strong>
                        {shortTicketNumber(r.ticket_number)} · {customerName(r)}
                      </strong>
                      <span className="muted">
                        {deviceName(r)}
                        {issue ? ` · ${issue}` : ""}
                      </span>
                      {parts.length > 0 && <span className="muted"> — {parts.join(" · ")}</span>}
                    </button>
                    <button disabled={sending} onClick={() => void email([r])}>
                      Email this ticket
                    </button>
                    <span className="status-pill">{getRepairStatusLabel(String(r.status), settings)}</span>
                    <select aria-label="Update status" value="" onChange={(e) => void setStatus(r, e.target.value)}>
                      <option value="">Update status…</option>
                      {statuses
                        .filter((s) => s.key !== "parts_to_order")
                        .map((s) => (
                          <option key={s.key} value={s.key}>
                            {s.label}
                          </option>
                        ))}
                    </select>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}

      <div className="dashboard-columns">
        <section className="dashboard-panel" aria-label={`Recent ${vocabulary.jobPlural}`}>
          <h2>
            Recent {vocabulary.jobPlural}
            <Link to="/repairs">View all</Link>
          </h2>
          {data.recent.length === 0 ? (
            <p className="dashboard-empty">No {vocabulary.jobPlural.toLowerCase()} yet</p>
          ) : (
            <ul className="dashboard-list">
              {data.recent.map((r) => (
                <li key={String(r.id)}>
                  <button className="main" onClick={() => openRepair(r.id)}>
                    <strong>{customerName(r) || "Customer"}</strong>
                    <span className="muted">
                      {deviceName(r)} · {typeof r.imei === "string" && r.imei.trim() ? r.imei : "No IMEI"}
                    </span>
                  </button>
                  <span className="side">
                    <span className="status-pill">{getRepairStatusLabel(String(r.status), settings)}</span>
                    <div className="muted">{formatDate(r.created_at as string)}</div>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section className="dashboard-panel" aria-label="Low Stock Alerts">
          <h2>
            Low Stock Alerts
            <Link to="/inventory">Manage</Link>
          </h2>
          {data.lowStock.length === 0 ? (
            <p className="dashboard-empty">All stock levels healthy</p>
          ) : (
            <ul className="dashboard-list">
              {data.lowStock.map((i) => (
                <li key={i.id}>
                  <button className="main" onClick={() => navigate(`/inventory?item=${encodeURIComponent(i.id)}`)}>
                    <strong>{i.name}</strong>
                    <span className="muted">
                      {i.barcode || "No barcode"} · {i.category}
                    </span>
                  </button>
                  <span className="side">
                    <strong>{i.stockLevel} left</strong>
                    <div className="muted">threshold: {i.threshold}</div>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
