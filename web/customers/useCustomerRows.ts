// The customers list's rows for a source filter, in the chosen order. A short list is made and
// sorted at once; a big shop's rows are made in slices and sorted in merged runs, the page drawn
// between them and the last rows shown meanwhile.
import { useEffect, useMemo, useRef, useState } from "react";
import { useSortedRows } from "../shared/useSortedRows";
import { buildCustomerRows, buildCustomerRowsInSlices, type CrmState, type CustomerListRow, type SourceFilter } from "./crm";
import { customerOrder, type Customer, type CustomerSort } from "./customerData";

/** Customers whose rows are made at once: a few milliseconds of the page's time. */
const BUILD_AT_ONCE_ROWS = 2_000;

type Built = { customers: readonly Customer[]; crm: CrmState; filter: SourceFilter; rows: readonly CustomerListRow[] };

export function useCustomerRows(
  customers: readonly Customer[],
  crm: CrmState,
  filter: SourceFilter,
  sort: CustomerSort,
): readonly CustomerListRow[] {
  const atOnce = customers.length <= BUILD_AT_ONCE_ROWS;
  const now = useMemo(() => (atOnce ? buildCustomerRows(customers, crm, filter) : null), [atOnce, customers, crm, filter]);
  const [built, setBuilt] = useState<Built | null>(null);
  const shown = useRef<readonly CustomerListRow[]>([]);

  useEffect(() => {
    if (atOnce) return;
    // A newer list, CRM or filter stops this build at its next turn.
    let wanted = true;
    void buildCustomerRowsInSlices(customers, crm, filter, () => wanted).then((rows) => {
      if (rows && wanted) setBuilt({ customers, crm, filter, rows });
    });
    return () => {
      wanted = false;
    };
  }, [atOnce, customers, crm, filter]);

  const current = built?.customers === customers && built.crm === crm && built.filter === filter;
  const rows = now ?? (current ? built.rows : shown.current);
  shown.current = rows;
  const order = useMemo(() => customerOrder<CustomerListRow>(sort), [sort]);
  return useSortedRows(rows, order);
}
