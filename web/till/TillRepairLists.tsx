// "Collection" and "Due": the repairs ready to hand over with money to take,
// and those collected in the last week with money still owed. Tapping one
// opens its repair dialog.
import { useCallback, useEffect, useState } from "react";
import { useOnceArrived } from "../data/seedProgress";
import { DB_UPDATED_EVENT, repositories } from "../data/storage";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { Dialog } from "../shared/Dialog";
import { useLatestRead } from "../shared/useLatestRead";
import { ticketOf, type TillRepair } from "./repairBasket";
import { buildRepairLists, customerOf, entryMoneyText, refreshRepairListsFromBackend, type RepairLists } from "./repairLists";
import "./tillLines.css";

/** The stores the two counts are read from. */
const COUNTED_STORES = ["repairs", "transactions"];

export function TillRepairLists(props: {
  shopId: string;
  money: (n: number) => string;
  disabled: boolean;
  onOpen: (repair: TillRepair) => void;
}) {
  const { shopId, money } = props;
  const [lists, setLists] = useState<RepairLists>({ collection: [], due: [] });
  const [shown, setShown] = useState<keyof RepairLists | null>(null);

  // The two counts read a big shop's whole repairs and sales: in the background, so that a list
  // opened meanwhile (from the till, the repairs) reads first, and given up once the till is left
  // or a newer read starts.
  const latestRead = useLatestRead();
  const reload = useCallback(
    () =>
      latestRead(async (signal) => {
        const held = { background: true, signal };
        const [repairs, txs] = await Promise.all([
          repositories.repairs.shopRows(shopId, held),
          repositories.transactions.shopRows(shopId, held),
        ]);
        const built = await buildRepairLists(repairs, txs);
        if (!signal.aborted) setLists(built);
      }),
    [shopId, latestRead],
  );

  // While the shop's repairs or sales are still arriving on this device, the counts are read again
  // once they are down, not at every page of them that comes.
  const reloadArrived = useOnceArrived(shopId, COUNTED_STORES, () => void reload());
  useEffect(() => {
    let live = true;
    void reload()
      .then(() => refreshRepairListsFromBackend(shopId))
      .then(() => (live ? reload() : undefined));
    const onRepairs = (e: Event) => {
      const d = (e as CustomEvent<{ table?: string; shopId?: string }>).detail ?? {};
      if (d.table === "repairs" && (!d.shopId || d.shopId === shopId)) reloadArrived();
    };
    window.addEventListener(DB_UPDATED_EVENT, onRepairs);
    return () => {
      live = false;
      window.removeEventListener(DB_UPDATED_EVENT, onRepairs);
    };
  }, [shopId, reload, reloadArrived]);
  useShopDataRefresh(shopId, reloadArrived);

  const entries = shown ? lists[shown] : [];
  return (
    <>
      <button
        type="button"
        className="till-mode"
        data-testid="till-collection"
        disabled={props.disabled}
        onClick={() => setShown("collection")}
      >
        Collection ({lists.collection.length})
      </button>
      <button type="button" className="till-mode" data-testid="till-due" disabled={props.disabled} onClick={() => setShown("due")}>
        Due ({lists.due.length})
      </button>
      {shown && (
        <Dialog title={shown === "collection" ? "Collection" : "Due"} onClose={() => setShown(null)} testId="till-repair-list">
          {entries.length === 0 ? (
            <p className="till-muted">
              {shown === "collection" ? "No ready repairs with money to take." : "No collected repairs with money owed."}
            </p>
          ) : (
            <ul className="till-order-list">
              {entries.map((e) => (
                <li key={e.repair.id}>
                  <button
                    type="button"
                    data-testid="till-repair-entry"
                    onClick={() => {
                      setShown(null);
                      props.onOpen(e.repair);
                    }}
                  >
                    <strong>{ticketOf(e.repair)}</strong> {customerOf(e.repair)} ·{" "}
                    {[e.repair.device_make, e.repair.device_model].filter(Boolean).join(" ") || "Device"}
                    <span>{entryMoneyText(e, money)}</span>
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
