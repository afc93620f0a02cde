// How the repairs page is reached with a repair in mind: back from the till after a repair's payment,
// or by an address that names a repair (by id or ticket) or a status to list.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { useLocation, type NavigateFunction } from "react-router-dom";
import { takePaidHandoff } from "./repairPayments";
import { ticketCodesMatch, type ListFilters } from "./repairList";
import { shortTicket, type Repair } from "./repairRecord";
import type { RepairMessage } from "./useRepairMessage";

export interface RepairPageLinks {
  loading: boolean;
  repairs: Repair[];
  show: (text: string, tone?: RepairMessage["tone"], ms?: number) => void;
  navigate: NavigateFunction;
  setOpenId: (id: string | null) => void;
  setAfterIntake: (repair: Repair | null) => void;
  setFilters: Dispatch<SetStateAction<ListFilters>>;
}

export function useRepairPageLinks({ loading, repairs, show, navigate, setOpenId, setAfterIntake, setFilters }: RepairPageLinks) {
  // Back from the till: the repair whose payment was taken opens again.
  useEffect(() => {
    if (loading || !repairs.length) return;
    const handoff = takePaidHandoff();
    if (!handoff) return;
    const paidFor =
      repairs.find((r) => r.id === handoff.repairId) ??
      repairs.find((r) => handoff.ticketNumber && r.ticket_number === handoff.ticketNumber);
    if (!paidFor) return;
    setOpenId(paidFor.id);
    if (handoff.intent === "intake") setAfterIntake(paidFor);
    const ticket = shortTicket(paidFor.ticket_number);
    show(
      handoff.intent === "intake" ? `Payment recorded for ${ticket} — print label if needed.` : `Payment recorded for ${ticket}.`,
      "info",
      4000,
    );
  }, [loading, repairs, show, setOpenId, setAfterIntake]);

  // The address may name a repair to open (by id or ticket) or a status to list; it is then put back to plain /repairs.
  const location = useLocation();
  const [asked] = useState(() => new URLSearchParams(location.search));
  useEffect(() => {
    if (loading || ![...asked.keys()].length) return;
    const status = asked.get("status");
    if (status) setFilters((f) => ({ ...f, status: status === "parts_ordered" ? "awaiting_parts" : status }));
    const byId = asked.get("view_repair");
    const byTicket = asked.get("ticket");
    const found = byId
      ? repairs.find((r) => r.id === byId)
      : byTicket
        ? repairs.find((r) => ticketCodesMatch(r.ticket_number, byTicket))
        : null;
    if (found) setOpenId(found.id);
    for (const key of [...asked.keys()]) asked.delete(key);
    navigate("/repairs", { replace: true });
  }, [loading, repairs, asked, navigate, setFilters, setOpenId]);
}
