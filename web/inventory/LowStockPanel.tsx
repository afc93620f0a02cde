// The low-stock panel of the stock page: the items to order and those on
// order, ticked and marked ordered, removed from the list or received, with
// the e-mail of the list and a picture enlarged on a tap.
import { useState } from "react";
import type { StockItem } from "../stock/catalogue";
import type { InventoryRow } from "./inventoryList";
import { reorderOf, stockDeficit } from "./reorder";

export function LowStockPanel(props: {
  needsOrder: InventoryRow[];
  onOrder: InventoryRow[];
  editor: boolean;
  sending: boolean;
  emailTitle: string;
  onEmail: () => void;
  onOpen: (item: StockItem) => void;
  /** Marks the items ordered; true when that was saved. */
  onMarkOrdered: (items: StockItem[]) => Promise<boolean>;
  onDismiss: (item: StockItem) => void;
  onReceive: (item: InventoryRow) => void;
}) {
  const { needsOrder, onOrder, editor, sending, emailTitle, onEmail, onOpen, onMarkOrdered, onDismiss, onReceive } = props;
  const [panelOpen, setPanelOpen] = useState(false);
  const [panelTab, setPanelTab] = useState<"needs" | "ordered">("needs");
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [enlarged, setEnlarged] = useState<{ url: string; name: string } | null>(null);

  const markTicked = async () => {
    const chosen = needsOrder.filter((r) => ticked.has(r.id));
    if (!chosen.length) return;
    const all = chosen.length === needsOrder.length;
    setTicked(new Set());
    if ((await onMarkOrdered(chosen)) && all) setPanelTab("ordered");
  };

  return (
    <>
      {needsOrder.length + onOrder.length > 0 && (
        <section className="inventory-lowstock">
          <button onClick={() => setPanelOpen((o) => !o)}>
            Low stock ({needsOrder.length} to order){onOrder.length ? ` · ${onOrder.length} on order` : ""}
          </button>
          {editor && (
            <button disabled={sending || needsOrder.length === 0} title={emailTitle} onClick={onEmail}>
              Email list
            </button>
          )}
          {panelOpen && (
            <div>
              <div role="tablist">
                <button role="tab" aria-selected={panelTab === "needs"} onClick={() => setPanelTab("needs")}>
                  Needs order ({needsOrder.length})
                </button>
                <button role="tab" aria-selected={panelTab === "ordered"} onClick={() => setPanelTab("ordered")}>
                  On order ({onOrder.length})
                </button>
              </div>
              {editor && panelTab === "needs" && needsOrder.length > 0 && (
                <div>
                  <button onClick={() => setTicked(new Set(needsOrder.map((r) => r.id)))}>Select all</button>
                  <button onClick={() => setTicked(new Set())}>Clear selection</button>
                  <button disabled={ticked.size === 0} onClick={() => void markTicked()}>
                    {" "}
                    Mark selected as ordered
                  </button>
                </div>
              )}
              {(panelTab === "needs" ? needsOrder : onOrder).length === 0 ? (
                <p>{panelTab === "needs" ? "Nothing waiting to order — check On order tab." : "No items marked on order."}</p>
              ) : (
                <table>
                  <thead>
                    <tr>
                      {editor && panelTab === "needs" && <th />}
                      <th>Img</th>
                      <th>Item</th>
                      <th>Supplier</th>
                      <th>Stock</th>
                      <th>Min</th>
                      <th>Need</th>
                      {panelTab === "ordered" && <th>Ordered</th>}
                      <th>Actions</th>
                    </tr>
                  </thead>
                  <tbody>
                    {(panelTab === "needs" ? needsOrder : onOrder).map((r) => (
                      <tr key={r.id}>
                        {editor && panelTab === "needs" && (
                          <td>
                            <input
                              type="checkbox"
                              aria-label={`Select ${r.item_name}`}
                              checked={ticked.has(r.id)}
                              onChange={(e) =>
                                setTicked((t) => {
                                  const n = new Set(t);
                                  if (e.target.checked) n.add(r.id);
                                  else n.delete(r.id);
                                  return n;
                                })
                              }
                            />
                          </td>
                        )}
                        <td>
                          {r.image_url ? (
                            <button
                              className="inventory-thumb"
                              aria-label={`Enlarge the picture of ${r.item_name}`}
                              onClick={() => setEnlarged({ url: String(r.image_url), name: r.item_name })}
                            >
                              <img src={String(r.image_url)} alt="" />
                            </button>
                          ) : (
                            "—"
                          )}
                        </td>
                        <td>
                          <button className="link" onClick={() => onOpen(r)}>
                            {r.item_name}
                          </button>
                          <div>{r.barcode}</div>
                        </td>
                        <td>{r.shownSupplier || "—"}</td>
                        <td>{r.stock_level}</td>
                        <td>{r.low_stock_threshold ?? 5}</td>
                        <td>{stockDeficit(r)}</td>
                        {panelTab === "ordered" && <td>{Number(reorderOf(r)?.ordered_qty) || "—"}</td>}
                        <td>
                          {editor && panelTab === "needs" && <button onClick={() => void onMarkOrdered([r])}>Mark ordered</button>}
                          {editor && panelTab === "needs" && (
                            <button title="Remove from to-order list (not ordering again)" onClick={() => onDismiss(r)}>
                              {" "}
                              Remove
                            </button>
                          )}
                          {editor && panelTab === "ordered" && <button onClick={() => onReceive(r)}> Receive</button>}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </div>
          )}
        </section>
      )}

      {enlarged && (
        <div className="inventory-enlarged" role="dialog" aria-label={enlarged.name} onClick={() => setEnlarged(null)}>
          <img src={enlarged.url} alt={enlarged.name} />
          <button onClick={() => setEnlarged(null)}>Close</button>
        </div>
      )}
    </>
  );
}
