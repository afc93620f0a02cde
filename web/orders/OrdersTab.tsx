// The shop's order requests, as the inventory page's "Orders" tab shows them:
// parts for repairs and goods ordered at the till, e-mailed to the parts
// address, marked ordered, then collected when the customer picks them up.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useOptionalAuth } from "../auth/AuthContext";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { useCurrentStaff } from "../auth/currentStaff";
import { formatDateTime } from "../settings/formatting";
import { useSettings } from "../settings/SettingsProvider";
import { NO_RECIPIENT, getPartsOrderRecipient, orderEmailSender, sendOrderRequestEmail } from "./orderEmail";
import {
  filterOrderRequestsByStatus,
  getOrderRequests,
  markOrderRequestCollected,
  setOrderRequestStatus,
  subscribeOrderRequests,
  type OrderRequest,
  type OrderRequestStatus,
} from "./orderRequests";
import {
  loadTillOrdersFromLocal,
  markSupplierOrderCollected,
  refreshTillOrdersInBackground,
  removeOrderFromInventory,
  scheduleTillOrdersCloudRefresh,
} from "./supplierOrders";
import "./orders.css";

type Filter = OrderRequestStatus | "all";

const FILTERS: [Filter, string][] = [
  ["to_order", "To order"],
  ["ordered", "Ordered"],
  ["collected", "Collected"],
  ["all", "All"],
];

const STATUS_LABELS: Record<OrderRequestStatus, string> = { to_order: "To order", ordered: "Ordered", collected: "Collected" };

const EMPTY: Record<Filter, string> = {
  to_order: "Nothing waiting to order. Mark basket lines as Ordering on the till, or send a parts-to-order email from a repair.",
  ordered: "Nothing marked ordered yet.",
  collected: "Nothing marked collected yet.",
  all: "No order requests yet.",
};

/** "Added …" with the e-mailed, ordered and collected times that apply. */
function requestTimes(r: OrderRequest, when: (iso: string) => string): string {
  const parts = [`Added ${when(r.createdAt)}`];
  if (r.emailSentAt) parts.push(`Emailed ${when(r.emailSentAt)}`);
  if (r.orderedAt) parts.push(`Ordered ${when(r.orderedAt)}`);
  if (r.collectedAt) parts.push(`Collected ${when(r.collectedAt)}${r.collectedByStaffName ? ` by ${r.collectedByStaffName}` : ""}`);
  return parts.join(" · ");
}

export function OrdersTab() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const [requests, setRequests] = useState<OrderRequest[]>(() => getOrderRequests(shopId));
  const [filter, setFilter] = useState<Filter>("to_order");
  const [updating, setUpdating] = useState(false);
  const [sending, setSending] = useState(false);
  const [message, setMessage] = useState<{ text: string; tone: "info" | "error" } | null>(null);
  const recipient = getPartsOrderRecipient(settings);
  const who = staff ? { id: staff.id, name: staff.name } : null;

  const reloadLocal = useCallback(async () => {
    if (!shopId) return;
    const { orderRequests } = await loadTillOrdersFromLocal(shopId).catch(() => ({ orderRequests: getOrderRequests(shopId) }));
    setRequests(orderRequests);
  }, [shopId]);

  useEffect(() => {
    if (!shopId) return;
    let live = true;
    void (async () => {
      await reloadLocal();
      setUpdating(true);
      try {
        const { orderRequests } = await refreshTillOrdersInBackground(shopId, { recover: true });
        if (live) setRequests(orderRequests);
      } catch {
        if (live) setRequests(getOrderRequests(shopId));
      } finally {
        if (live) setUpdating(false);
      }
    })();
    const unsubscribe = subscribeOrderRequests(() => setRequests(getOrderRequests(shopId)));
    return () => {
      live = false;
      unsubscribe();
    };
  }, [shopId, reloadLocal]);

  useShopDataRefresh(shopId, () => {
    void reloadLocal();
    if (shopId) scheduleTillOrdersCloudRefresh(shopId);
  });

  const shown = useMemo(() => filterOrderRequestsByStatus(requests, filter), [requests, filter]);
  const toOrder = useMemo(() => filterOrderRequestsByStatus(requests, "to_order"), [requests]);

  if (!shopId) return <p>Choose a shop to see its orders.</p>;

  const say = (text: string, tone: "info" | "error" = "info") => setMessage({ text, tone });

  const send = async (list: OrderRequest[], all: boolean) => {
    if (!list.length) return say("Nothing waiting to order.", "error");
    if (!recipient) return say(NO_RECIPIENT, "error");
    setSending(true);
    try {
      const result = await sendOrderRequestEmail({
        to: recipient,
        shopId,
        shopName: String((settings as Record<string, unknown> | null)?.shop_name ?? ""),
        sender: orderEmailSender(settings),
        requests: list,
      });
      if (!result.success) return say(result.error || "Failed to send email.", "error");
      say(
        all
          ? `Sent ${list.length} order${list.length === 1 ? "" : "s"} in one email to ${recipient}.`
          : `Order email sent to ${recipient}.`,
      );
    } finally {
      setSending(false);
    }
  };

  const collect = async (r: OrderRequest, collected: boolean) => {
    if (r.source === "pos" && r.transactionId) {
      const done = await markSupplierOrderCollected(shopId, r.transactionId, who, collected);
      if (done) return;
    }
    if (collected) markOrderRequestCollected(shopId, r.id, who);
    else setOrderRequestStatus(shopId, r.id, "ordered");
  };

  const remove = async (r: OrderRequest) => {
    const what = r.receiptNumber ? `receipt ${r.receiptNumber}` : "this order";
    if (!window.confirm(`Remove ${what} from Inventory orders? The till sale is not deleted.`)) return;
    await removeOrderFromInventory(shopId, r.id, r.transactionId, r.receiptNumber);
  };

  return (
    <section className="orders-tab" data-testid="orders-tab">
      <p className="orders-intro">
        Parts and till orders. Email your parts address, mark ordered, then collected when the customer picks up.
        {updating && <span className="orders-updating"> Updating from cloud…</span>}
      </p>
      {!recipient && <p className="orders-warn">Set a Parts to order email (or shop email) in Settings to send order emails.</p>}
      <div className="orders-filters" role="tablist">
        {FILTERS.map(([key, label]) => (
          <button
            type="button"
            key={key}
            role="tab"
            aria-selected={filter === key}
            className={filter === key ? "active" : ""}
            onClick={() => setFilter(key)}
          >
            {label} ({filterOrderRequestsByStatus(requests, key).length})
          </button>
        ))}
        <button type="button" disabled={!recipient || sending} onClick={() => void send(toOrder, true)}>
          {sending ? "Sending…" : `Email all to order (${toOrder.length})`}
        </button>
      </div>
      {message && (
        <p className={message.tone === "error" ? "orders-warn" : "orders-message"} role="status">
          {message.text}
        </p>
      )}
      {shown.length === 0 ? (
        <p className="orders-empty">{EMPTY[filter]}</p>
      ) : (
        <ul className="orders-list">
          {shown.map((r) => (
            <li key={r.id} className="orders-entry" data-testid="orders-entry">
              <div className="orders-head">
                <strong>{r.source === "pos" ? "Till order" : "Repair part"}</strong>
                <span className={`orders-status ${r.status}`}>{STATUS_LABELS[r.status]}</span>
                {r.ticketNumber && <span>Ticket {r.ticketNumber}</span>}
                {r.receiptNumber && <span>Receipt {r.receiptNumber}</span>}
              </div>
              <div className="orders-title">{r.title}</div>
              <ul className="orders-lines">
                {r.lines.map((l, i) => (
                  <li key={i}>{l}</li>
                ))}
              </ul>
              {[r.customerName, r.email, r.phone, r.address].some(Boolean) && (
                <div>{[r.customerName, r.email, r.phone, r.address].filter(Boolean).join(" · ")}</div>
              )}
              <small>{requestTimes(r, (iso) => formatDateTime(iso))}</small>
              <div className="orders-actions">
                <button type="button" disabled={!recipient || sending} onClick={() => void send([r], false)}>
                  Email
                </button>
                {r.status === "to_order" && (
                  <button type="button" onClick={() => setOrderRequestStatus(shopId, r.id, "ordered")}>
                    Ordered
                  </button>
                )}
                {r.status === "ordered" && (
                  <>
                    <button type="button" onClick={() => void collect(r, true)}>
                      Collected
                    </button>
                    <button type="button" onClick={() => setOrderRequestStatus(shopId, r.id, "to_order")}>
                      Still to order
                    </button>
                  </>
                )}
                {r.status === "collected" && (
                  <button type="button" onClick={() => void collect(r, false)}>
                    Not collected
                  </button>
                )}
                <button type="button" aria-label="Remove" onClick={() => void remove(r)}>
                  Remove
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
