// The repairs handed over from the repairs page: read once per set of tickets (from the session, this
// device's rows, or by ticket), their deposit or balance put in the basket or their dialog opened, and
// the hand-off taken off the address.
import { useEffect, useRef, type RefObject } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { repositories } from "../data/storage";
import { readStoredJson, removeStored } from "../shared/storage";
import { PENDING_REPAIRS_KEY } from "../repairs/repairPayments";
import { lookupRepairByTicket } from "../repairs/ticketLookup";
import { readTillHandoff, withoutTillHandoff } from "../sale/tillHandoff";
import type { BasketAction, BasketState } from "./basketReducer";
import { repairDepositLines, ticketOf, type TillRepair } from "./repairBasket";
import type { ShowToast } from "./useTillToast";

/** The repairs handed over in the session, taken out of storage (read once). */
function takePendingRepairs(): TillRepair[] {
  const rows = readStoredJson<unknown>("session", PENDING_REPAIRS_KEY);
  removeStored("session", PENDING_REPAIRS_KEY);
  return Array.isArray(rows) ? rows.filter((r): r is TillRepair => !!r && typeof r === "object" && typeof r.id === "string") : [];
}

export function useRepairHandoff(
  shopId: string | null,
  live: RefObject<{ state: BasketState; dispatch: (action: BasketAction) => void }>,
  actions: {
    showToast: ShowToast;
    addRepairBalance: (repair: TillRepair, opts?: { silent?: boolean }) => Promise<"added" | "skipped" | "zero_balance">;
    remember: (list: readonly TillRepair[]) => void;
    openRepairPrompt: (repair: TillRepair) => Promise<void>;
  },
) {
  const { showToast, addRepairBalance, remember, openRepairPrompt } = actions;
  const location = useLocation();
  const navigate = useNavigate();
  const handled = useRef<string | null>(null);
  useEffect(() => {
    if (!shopId) return;
    const handoff = readTillHandoff(location.search, "repairs");
    if (!handoff) return;
    const { tickets, repairIds: ids, take } = handoff;
    const key = tickets.join(",");
    if (handled.current === key) return;
    handled.current = key;
    void (async () => {
      const found = new Map<string, TillRepair>();
      for (const r of takePendingRepairs()) found.set(r.id, r);
      for (const id of ids) {
        const local = (await repositories.repairs.get(id)) as TillRepair | undefined;
        if (local) found.set(id, local);
      }
      if (!ids.length || ids.some((id) => !found.has(id))) {
        for (const t of tickets) {
          if ([...found.values()].some((r) => r.ticket_number === t)) continue;
          const hit = (await lookupRepairByTicket(shopId, t)) as TillRepair | null;
          if (hit) found.set(hit.id, hit);
        }
      }
      const order = ids.length ? ids : [...found.keys()];
      const list = [
        ...order.map((id) => found.get(id)).filter((r): r is TillRepair => !!r),
        // A repair found by its ticket alone; a stale row of an earlier hand-off is not taken along.
        ...[...found.values()].filter((r) => !order.includes(r.id) && tickets.includes(String(r.ticket_number ?? ""))),
      ];
      const clean = withoutTillHandoff(location.search, "repairs");
      navigate({ pathname: location.pathname, search: clean.toString() ? `?${clean}` : "" }, { replace: true });
      if (!list.length) {
        showToast(`Could not load repair ticket${tickets.length > 1 ? "s" : ""} ${tickets.join(", ")} into the basket.`, "error", 5000);
        return;
      }
      remember(list);
      const basket = live.current.state.basket;
      if (take.kind === "deposit") {
        const deposit = take.amount;
        const lines = repairDepositLines(list, deposit, basket);
        live.current.dispatch({ type: "add-lines", lines, link: list[0].id });
        showToast(
          list.length === 1
            ? `Added deposit for ${ticketOf(list[0])} to basket`
            : `Added £${deposit.toFixed(2)} deposit split across ${list.length} devices`,
          "info",
          2500,
        );
      } else if (list.length > 1) {
        let added = 0;
        for (const r of list) if ((await addRepairBalance(r, { silent: true })) === "added") added++;
        if (added === 0) showToast("Could not add repairs to basket — they may already be paid or in the basket.", "error", 5000);
        else
          showToast(
            added === list.length ? `Added all ${list.length} repairs to basket` : `Added ${added} of ${list.length} repairs to basket`,
            "info",
            3000,
          );
      } else if (take.kind === "balance") {
        const status = await addRepairBalance(list[0], { silent: true });
        const t = ticketOf(list[0]);
        if (status === "added") showToast(`Added remaining balance for ${t} to basket`, "info", 3000);
        else if (status === "zero_balance") showToast(`Repair ${t} is already fully paid`, "info", 3000);
        else showToast("Could not add repair balance — it may already be in the basket.", "error", 4000);
      } else if (take.kind === "charge") {
        showToast(`Repair ${ticketOf(list[0])} linked — pick an item (e.g. Inspection) from the folders.`, "info", 5000);
      } else {
        void openRepairPrompt(list[0]);
      }
      live.current.dispatch({ type: "link-repair", id: list[0].id });
    })();
  }, [live, shopId, location.search, location.pathname, navigate, showToast, addRepairBalance, remember, openRepairPrompt]);
}
