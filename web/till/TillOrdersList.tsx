// The till's open order balances: "Orders (n)" and its list, each entry one
// tap from putting its balance in the basket. Read from this device first; the
// back-end is read when the list is opened and a while after the till opens.
import { useCallback, useEffect, useRef, useState } from "react";
import { isPosSaleBusy } from "../data/saleWrites";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { useOnceArrived } from "../data/seedProgress";
import { subscribeOrderRequests, findOrderRequestByTransaction } from "../orders/orderRequests";
import {
  listOpenSupplierOrders,
  loadTillOrdersFromLocal,
  refreshTillOrdersInBackground,
  resolveSupplierOrder,
  scheduleTillOrdersCloudRefresh,
  type OrderSale,
  type TillOrders,
} from "../orders/supplierOrders";
import { reconcileGhostOpenSupplierOrders } from "../transactions/saleOrders";
import { Dialog } from "../shared/Dialog";
import type { TillLines } from "./useTillLines";
import "./tillLines.css";

const FIRST_CLOUD_REFRESH_MS = 20_000;

interface Entry {
  sale: OrderSale;
  receipt: string;
  names: string[];
  balance: number;
  total: number;
}

function entriesOf(orders: TillOrders, shopId: string): Entry[] {
  return listOpenSupplierOrders(orders.transactions, orders.orderRequests).flatMap((sale) => {
    const order = resolveSupplierOrder(sale, findOrderRequestByTransaction(shopId, sale.id));
    if (!order) return [];
    return [
      {
        sale,
        receipt: String(sale.receipt_number ?? ""),
        names: order.lines.map((l) => String(l.name ?? "")).filter(Boolean),
        balance: order.balance_due,
        total: order.order_total,
      },
    ];
  });
}

/** The orders are read from the shop's sales: while those still arrive on this device, once they are down. */
const ORDER_STORES = ["transactions"];

export function TillOrdersList(props: {
  shopId: string;
  money: (n: number) => string;
  disabled: boolean;
  /** While a dialog of the till is open the list waits to reload. */
  holdReload: boolean;
  onAdd: TillLines["addOrderBalance"];
}) {
  const { shopId, money } = props;
  const [entries, setEntries] = useState<Entry[] | null>(null);
  const [open, setOpen] = useState(false);
  const [updating, setUpdating] = useState(false);
  const hold = useRef(props.holdReload);
  hold.current = props.holdReload;

  const reload = useCallback(async () => {
    const orders = await loadTillOrdersFromLocal(shopId).catch(() => null);
    if (orders) setEntries(entriesOf(orders, shopId));
  }, [shopId]);

  useEffect(() => {
    void reload();
    scheduleTillOrdersCloudRefresh(shopId, FIRST_CLOUD_REFRESH_MS);
    return subscribeOrderRequests(() => void reload());
  }, [shopId, reload]);

  // A sale being saved, or a question of the till, holds the reload back a little.
  const later = useRef<ReturnType<typeof setTimeout> | null>(null);
  const reloadWhenFree = useCallback(() => {
    if (later.current) clearTimeout(later.current);
    if (isPosSaleBusy() || hold.current) later.current = setTimeout(reloadWhenFree, 1000);
    else void reload();
  }, [reload]);
  useEffect(() => () => void (later.current && clearTimeout(later.current)), []);
  const reloadArrived = useOnceArrived(shopId, ORDER_STORES, reloadWhenFree);
  useShopDataRefresh(shopId, reloadArrived);

  const openList = async () => {
    setOpen(true);
    setUpdating(true);
    try {
      await reconcileGhostOpenSupplierOrders(shopId).catch(() => 0);
      const orders = await refreshTillOrdersInBackground(shopId, { recover: true });
      setEntries(entriesOf(orders, shopId));
    } finally {
      setUpdating(false);
    }
  };

  return (
    <>
      <button type="button" className="till-mode" data-testid="till-orders" disabled={props.disabled} onClick={() => void openList()}>
        Orders ({entries?.length ?? 0})
      </button>
      {open && (
        <Dialog title={`Orders (${entries?.length ?? 0})`} onClose={() => setOpen(false)} testId="till-orders-list">
          {updating && <p className="till-muted">Updating…</p>}
          {entries === null ? (
            <p>Loading orders from this till…</p>
          ) : entries.length === 0 ? (
            <p>No open order balances. Mark a basket line as Ordering, take a deposit, and the balance shows here and on the receipt.</p>
          ) : (
            <ul className="till-order-list">
              {entries.map((e) => (
                <li key={e.sale.id}>
                  <button
                    type="button"
                    data-testid="till-order-entry"
                    onClick={() => {
                      props.onAdd({ transactionId: e.sale.id, receiptNumber: e.receipt, balance: e.balance, lineNames: e.names });
                      setOpen(false);
                    }}
                  >
                    <strong>{e.receipt}</strong> {e.names.join(", ")}
                    <span>
                      Balance {money(e.balance)} <small>of {money(e.total)} · tap to add to basket</small>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Dialog>
      )}
    </>
  );
}
