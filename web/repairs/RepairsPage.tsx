// The repairs page: the shop's repairs, found by text or ticket, narrowed by
// status, column values and booking days, sorted by any column, with the
// row actions that mark a repair ready or collected.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { deleteRepairLocal } from "../data/repairWrites";
import { DB_UPDATED_EVENT, notifyLocalDataChanged, subscribeShopChanges, type DbUpdatedDetail, type StoreRow } from "../data/storage";
import { useShopDataRefresh } from "../data/useShopDataRefresh";
import { useCurrentStaff } from "../auth/currentStaff";
import { formatCurrency, formatShortDateTime } from "../settings/formatting";
import { getRepairStatusColor, getRepairStatuses, getRepairStatusLabel } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import { colourValueSwatch } from "./deviceNames";
import { indexTransactionsByRepair } from "../sale/repairLines";
import {
  COLUMNS,
  DEFAULT_SORT,
  NO_FILTERS,
  PAGE_ROWS,
  VALUE_FILTER_COLUMNS,
  batchSizes,
  filterOptions,
  filterRepairs,
  hasAnyFilter,
  listPrice,
  nextSort,
  paymentCell,
  readyTime,
  sortRepairs,
  staffNameShown,
  ticketCodesMatch,
  type ColumnKey,
  type ListFilters,
  type PaymentCell,
  type SortState,
  type ValueFilterColumn,
} from "./repairList";
import { canDeleteDraft, cleanStaleDrafts, type DraftRow } from "./repairDrafts";
import {
  markCollectedFromRow,
  markReadyFromRow,
  pullShopRepairs,
  readRepairsInChunks,
  shopTransactions,
  tidyShopRepairs,
} from "./repairListData";
import { sendRepairsToTill, takePaidHandoff } from "./repairPayments";
import { applyRepairChange } from "./repairRealtime";
import { RepairDetail } from "./RepairDetail";
import { createWarrantyRepair } from "./repairActions";
import { IntakeForm } from "./IntakeForm";
import { IntakeAfterSteps } from "./IntakeAfterSteps";
import { keepIntake, keptIntake, type KeptIntake } from "./intakeSession";
import { repairTotals } from "./repairMoney";
import { restoreDraft } from "./repairDrafts";
import { offlineBannerTitle } from "./pendingRepairs";
import { usePendingRepairs } from "./usePendingRepairs";
import { PaymentOptions } from "./PaymentOptions";
import { owingDevices } from "./repairTakePayment";
import { batchOf } from "./repairView";
import { RefundPinDialog } from "../transactions/RefundPinDialog";
import type { RefundPinSettings } from "../transactions/refundPin";
import { isRefundPinRequired } from "../transactions/refundPin";
import { useRowWindow } from "../shared/useRowWindow";
import { useRepairScans } from "./useRepairScans";
import { useReconnectCounter, useRepairDrafts } from "./useRepairDrafts";
import { DayField } from "../shared/DayField";
import { mayDeleteRepairs, shortTicket, type Repair } from "./repairRecord";
import "./repairs.css";

const SEARCH_DELAY_MS = 80;
/** A row's height before the first one is measured (the style sheet gives rows this height). */
const ROW_HEIGHT = 52;
const RELOAD_DELAY_MS = 400;
const MESSAGE_MS = 3000;

type Message = { text: string; tone: "info" | "error" };

function useDebounced<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

export function RepairsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const [repairs, setRepairs] = useState<Repair[]>([]);
  const [transactions, setTransactions] = useState<StoreRow<"transactions">[]>([]);
  const [loading, setLoading] = useState(true);
  const [typed, setTyped] = useState("");
  const [filters, setFilters] = useState<ListFilters>(NO_FILTERS);
  const [sort, setSort] = useState<SortState>(DEFAULT_SORT);
  const [visible, setVisible] = useState(PAGE_ROWS);
  const [message, setMessage] = useState<Message | null>(null);
  const [busyRow, setBusyRow] = useState<string | null>(null);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const remembered = useRef(new Map<string, number>());
  const search = useDebounced(typed, SEARCH_DELAY_MS);
  const reconnect = useReconnectCounter();
  // The draft the open intake form writes: no clean-up may take it from under the form.
  const openDraft = useRef<string | null>(null);
  const draftGuard = useMemo(
    () => ({
      get openDraftId() {
        return openDraft.current;
      },
    }),
    [],
  );
  const { drafts, loading: draftsLoading, setDrafts, deleteDraft, autoSave } = useRepairDrafts(shopId, draftGuard);
  type FormState = {
    editing: Repair | null;
    draft: { id: string; fields: Record<string, unknown> } | null;
    key: number;
    restored?: KeptIntake | null;
  };
  const [intake, setIntake] = useState<FormState | null>(null);
  // The ticket and shop-copy steps that follow a new intake's payment choice.
  const [afterIntake, setAfterIntake] = useState<Repair | null>(null);
  const [paymentFor, setPaymentFor] = useState<Repair | null>(null);
  // A form that was open when the screen locked comes back as it was, once the list is read.
  const reopened = useRef(false);
  useEffect(() => {
    if (reopened.current || loading || !shopId) return;
    reopened.current = true;
    const kept = keptIntake();
    if (!kept) return;
    const editing = kept.editId ? (repairs.find((r) => r.id === kept.editId) ?? null) : null;
    // The repair it edited is gone: reopening it as a new intake would book the device twice.
    if (kept.editId && !editing) return keepIntake(null);
    setIntake({ editing, draft: null, key: Date.now(), restored: kept });
  }, [loading, shopId, repairs]);
  const [deleting, setDeleting] = useState<Repair | null>(null);
  const [pinFor, setPinFor] = useState<Repair | null>(null);
  const setOpenDraft = useCallback((id: string | null) => {
    openDraft.current = id;
  }, []);
  const [draftsHidden, setDraftsHidden] = useState(false);
  const pending = usePendingRepairs(shopId);
  const navigate = useNavigate();
  const [openId, setOpenId] = useState<string | null>(null);

  const show = useCallback((text: string, tone: Message["tone"] = "info", ms = MESSAGE_MS) => {
    if (messageTimer.current) clearTimeout(messageTimer.current);
    setMessage({ text, tone });
    messageTimer.current = setTimeout(() => setMessage(null), ms);
  }, []);
  useEffect(() => () => void (messageTimer.current && clearTimeout(messageTimer.current)), []);

  // Each read replaces the list; a read started later wins over one still running.
  const readRun = useRef(0);
  const reload = useCallback(
    async (fromBackend: boolean) => {
      if (!shopId) return;
      const run = ++readRun.current;
      const read = () =>
        readRepairsInChunks(shopId, (list, complete) => {
          if (readRun.current !== run) return;
          setRepairs(list);
          if (complete) setLoading(false);
        });
      const local = read();
      // The sales for the payment cells are asked for once the repairs' first rows are on their way.
      void shopTransactions(shopId).then((txs) => readRun.current === run && setTransactions(txs));
      await local;
      // The clean-up of stored names and tickets waits until the list is on screen.
      await new Promise((resolve) => setTimeout(resolve, 0));
      if ((await tidyShopRepairs(shopId, await local)) && readRun.current === run) await read();
      if (fromBackend && (await pullShopRepairs(shopId)) && readRun.current === run) {
        await read();
        const txs = await shopTransactions(shopId);
        if (readRun.current === run) setTransactions(txs);
      }
    },
    [shopId],
  );

  useEffect(() => {
    void reload(true);
  }, [reload]);
  useShopDataRefresh(shopId, () => void reload(false));
  useEffect(() => {
    if (!shopId) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onUpdated = (event: Event) => {
      const detail = (event as CustomEvent<DbUpdatedDetail>).detail;
      if (detail?.table !== "repairs" || (detail.shopId && detail.shopId !== shopId)) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void reload(false), RELOAD_DELAY_MS);
    };
    const onBack = () => void reload(true);
    window.addEventListener(DB_UPDATED_EVENT, onUpdated);
    window.addEventListener("online", onBack);
    return () => {
      window.removeEventListener(DB_UPDATED_EVENT, onUpdated);
      window.removeEventListener("online", onBack);
      if (timer) clearTimeout(timer);
    };
  }, [shopId, reload]);

  useEffect(() => {
    if (!shopId) return;
    return subscribeShopChanges("repairs", shopId, `repairs-realtime-${reconnect}`, (change) => {
      console.log("[Repairs] Realtime event:", change.type, (change.row as { id?: unknown } | null)?.id);
      void applyRepairChange(change).then((applied) => {
        // Put in place at once; the reload that the stored change announces follows.
        const id = String((change.row ?? change.old)?.id ?? "");
        if (applied === "removed") setRepairs((list) => list.filter((r) => r.id !== id));
        if (applied !== "stored" || !change.row) return;
        const row = change.row as Repair;
        setRepairs((list) => (list.some((r) => r.id === id) ? list.map((r) => (r.id === id ? { ...r, ...row } : r)) : [row, ...list]));
      });
    });
  }, [shopId, reconnect]);
  useEffect(() => {
    if (reconnect > 0) void reload(true);
  }, [reconnect, reload]);

  // Drafts that turned into repairs go as soon as either list changes size.
  const draftsRef = useRef(drafts);
  draftsRef.current = drafts;
  const repairsRef = useRef(repairs);
  repairsRef.current = repairs;
  useEffect(() => {
    if (!shopId || loading || draftsLoading || !draftsRef.current.length) return;
    void cleanStaleDrafts(shopId, draftsRef.current, repairsRef.current, draftGuard).then((kept) => {
      if (kept.length !== draftsRef.current.length) setDrafts(kept);
    });
  }, [shopId, loading, draftsLoading, repairs.length, drafts.length, setDrafts, draftGuard]);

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
  }, [loading, repairs, show]);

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
  }, [loading, repairs, asked, navigate]);

  // A scanned ticket or receipt opens its repair, by id, whether the list held it or it was looked up.
  useRepairScans({
    shopId,
    enabled: !intake && !deleting && !paymentFor,
    listed: repairs,
    searchBox: typed,
    onOutcome: (outcome) => {
      if (outcome.search !== null) setTyped(outcome.search);
      if (outcome.kind === "open") {
        const found = outcome.repair;
        setRepairs((list) => (list.some((r) => r.id === found.id) ? list : [found, ...list]));
        setOpenId(found.id);
      }
      if (outcome.message) show(outcome.message, outcome.kind === "none" ? "error" : "info", 4000);
    },
  });

  // Before the till opens: the view, the form and the payment dialogs close.
  const leavePage = useCallback(() => {
    setOpenId(null);
    setPaymentFor(null);
    setIntake(null);
  }, []);
  const changed = useCallback((next: Repair) => setRepairs((list) => list.map((r) => (r.id === next.id ? next : r))), []);
  const openRepair = repairs.find((r) => r.id === openId) ?? null;

  const current = useMemo(() => ({ ...filters, search }), [filters, search]);
  // Any change of search, filter or sort goes back to the first rows, in the same render rather than one more after it.
  const [shownFor, setShownFor] = useState({ current, sort });
  if (shownFor.current !== current || shownFor.sort !== sort) {
    setShownFor({ current, sort });
    setVisible(PAGE_ROWS);
  }
  // Sorted once per list or order; a keystroke only filters (filtering keeps the order).
  const sorted = useMemo(() => sortRepairs(repairs, sort), [repairs, sort]);
  const matching = useMemo(() => filterRepairs(sorted, current, settings), [sorted, current, settings]);
  const batches = useMemo(() => batchSizes(repairs), [repairs]);
  // Keyed by every id the sales name: the index does not change when only the repairs do.
  const txByRepair = useMemo(() => indexTransactionsByRepair(transactions, null), [transactions]);
  const shownCount = Math.min(visible, matching.length);
  const tableWrap = useRef<HTMLDivElement | null>(null);
  const win = useRowWindow(tableWrap, shownCount, { rowHeight: ROW_HEIGHT, rowSelector: ".repairs-row", resetKey: shownFor });
  const rows = useMemo(() => matching.slice(win.start, win.end), [matching, win.start, win.end]);
  const payments = useMemo(() => {
    const out = new Map<string, PaymentCell>();
    for (const r of rows) out.set(r.id, paymentCell(r, txByRepair.get(r.id) ?? [], remembered.current));
    return out;
  }, [rows, txByRepair]);

  const deleteRights = {
    isAdmin: auth?.isAdmin === true || staff?.role === "admin",
    role: staff?.role ?? null,
    deleteRoles: ((settingValue(settings, "repair_delete_roles") as string[] | null) ?? ["admin", "director"]).map(String),
  };
  const staffRef = useMemo(() => ({ id: staff?.id ?? null, name: staff?.name ?? null }), [staff]);
  const rowAction = useCallback(
    async (repair: Repair, action: "ready" | "collected") => {
      if (!shopId) return;
      setBusyRow(repair.id);
      const result =
        action === "ready"
          ? await markReadyFromRow(shopId, repair, staffRef)
          : await markCollectedFromRow(shopId, repair, staffRef, settings);
      setBusyRow(null);
      if (!result.ok) return show(result.error, "error", 4000);
      show(`Marked ${shortTicket(repair.ticket_number)} as ${action === "ready" ? "ready" : "collected"}.`);
      void reload(false);
    },
    [shopId, staffRef, settings, show, reload],
  );

  const setValues = useCallback(
    (column: ValueFilterColumn, values: string[]) => setFilters((f) => ({ ...f, values: { ...f.values, [column]: values } })),
    [],
  );
  const clearAll = () => {
    setTyped("");
    setFilters(NO_FILTERS);
    setSort(DEFAULT_SORT);
  };
  const statuses = getRepairStatuses(settings);
  const staffFormat = settingValue(settings, "receipt_staff_name_format");
  const currency = String(settingValue(settings, "currency_code") || "GBP");

  return (
    <section className="repairs-page">
      <header className="repairs-head">
        <h1>Repairs</h1>
        <input
          className="repairs-search"
          type="search"
          placeholder="Search by name, mobile, IMEI, model, ticket number..."
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <select aria-label="Status" value={filters.status} onChange={(e) => setFilters((f) => ({ ...f, status: e.target.value }))}>
          <option value="all">All Statuses</option>
          {statuses.map((s) => (
            <option key={s.key} value={s.key}>
              {s.label}
            </option>
          ))}
        </select>
        <label>
          From <DayField label="From" value={filters.from} onChange={(from) => setFilters((f) => ({ ...f, from }))} />
        </label>
        <label>
          To <DayField label="To" value={filters.to} onChange={(to) => setFilters((f) => ({ ...f, to }))} />
        </label>
        <button type="button" className="repairs-new" onClick={() => setIntake({ editing: null, draft: null, key: Date.now() })}>
          New Intake
        </button>
        {hasAnyFilter(current, sort) && (
          <button type="button" onClick={clearAll}>
            Clear filters
          </button>
        )}
      </header>
      {pending.waiting > 0 && !pending.online && (
        <div className="repairs-offline" role="alert">
          <strong>{offlineBannerTitle(pending.waiting)}</strong>
          <span>Data is safe on this device. Sync will resume automatically when the connection returns.</span>
          <button
            type="button"
            disabled={pending.retrying}
            onClick={async () => {
              const text = await pending.retry();
              void reload(false);
              if (text) show(text, "info", 6000);
            }}
          >
            {pending.retrying ? "Syncing…" : "Retry sync now"}
          </button>
        </div>
      )}
      {!draftsHidden && !draftsLoading && drafts.length > 0 && (
        <DraftList
          drafts={drafts}
          rights={{
            ...deleteRights,
            userId: auth?.user?.id ?? null,
            staffId: staff?.id ?? null,
          }}
          onHide={() => setDraftsHidden(true)}
          onContinue={(d) => {
            const { fields } = restoreDraft(d);
            openDraft.current = d.id;
            setIntake({ editing: null, draft: { id: d.id, fields }, key: Date.now() });
          }}
          onDelete={async (id) => {
            if (await deleteDraft(id)) show("Draft deleted.", "info", 2000);
          }}
        />
      )}
      {message && (
        <div className={`repairs-message ${message.tone}`} role="status">
          {message.text}
        </div>
      )}
      <h2 className="repairs-count">Repairs ({matching.length})</h2>
      <div className="repairs-table-wrap" ref={tableWrap}>
        <table className="repairs-table" data-query={search}>
          <thead>
            <tr>
              {COLUMNS.map((c) => (
                <th key={c.key} aria-sort={sort.key === c.key ? (sort.direction === "asc" ? "ascending" : "descending") : undefined}>
                  {c.sortable ? (
                    <button type="button" className="repairs-sort" onClick={() => setSort((s) => nextSort(s, c.key))}>
                      {c.heading}
                      {sort.key === c.key ? (sort.direction === "asc" ? " ▲" : " ▼") : ""}
                    </button>
                  ) : (
                    c.heading
                  )}
                  {(VALUE_FILTER_COLUMNS as readonly ColumnKey[]).includes(c.key) && (
                    <ValueFilter
                      column={c.key as ValueFilterColumn}
                      heading={c.heading}
                      repairs={repairs}
                      settings={settings}
                      chosen={filters.values[c.key as ValueFilterColumn] ?? []}
                      onChange={setValues}
                    />
                  )}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {win.before > 0 && <tr className="repairs-spacer" aria-hidden="true" style={{ height: win.before }} />}
            {rows.map((r) => (
              <RepairRow
                key={r.id}
                repair={r}
                payment={payments.get(r.id)!}
                batchSize={batches.get(String(r.intake_batch_id ?? "")) ?? 1}
                settings={settings}
                staffFormat={staffFormat}
                currency={currency}
                busy={busyRow === r.id}
                onAction={rowAction}
                onOpen={setOpenId}
              />
            ))}
            {win.after > 0 && <tr className="repairs-spacer" aria-hidden="true" style={{ height: win.after }} />}
          </tbody>
        </table>
        {!loading && matching.length === 0 && <p className="repairs-empty">No repairs found.</p>}
      </div>
      {openRepair && shopId && (
        <RepairDetail
          shopId={shopId}
          repair={openRepair}
          staff={staffRef}
          settings={settings}
          currency={currency}
          onChanged={changed}
          onClose={() => setOpenId(null)}
          listed={repairs}
          onOpen={setOpenId}
          onSendToTill={(list, deposit) => sendRepairsToTill(list, deposit, { leavePage, navigate }, "view_payment")}
          onGo={navigate}
          onEdit={(r) => setIntake({ editing: r, draft: null, key: Date.now() })}
          onWarranty={async (r) => {
            const made = await createWarrantyRepair(shopId, r, staffRef, settings);
            if (!made.ok) return show(made.error, "error", made.error.startsWith("Select") ? 4000 : 5000);
            void reload(false);
            setOpenId(null);
            setIntake({ editing: made.value.repair, draft: null, key: Date.now() });
            show(made.value.message, "info", 5000);
          }}
          onDelete={(r) => {
            if (mayDeleteRepairs(deleteRights)) return setDeleting(r);
            // Others may delete with the manager's return PIN, where the shop has one.
            if (isRefundPinRequired(settings as RefundPinSettings | null)) return setPinFor(r);
            show("A manager PIN is needed to delete this repair. A director can turn on the return PIN in Settings.", "error", 5000);
          }}
          show={show}
        />
      )}
      {intake && shopId && (
        <IntakeForm
          key={intake.key}
          shopId={shopId}
          settings={settings}
          staff={staffRef}
          repairs={repairs}
          editing={intake.editing}
          draft={intake.draft}
          restored={intake.restored ?? null}
          autoSave={autoSave}
          deleteDraft={deleteDraft}
          show={show}
          onClose={() => {
            openDraft.current = null;
            setIntake(null);
          }}
          onDraftId={setOpenDraft}
          onSaved={(repair, { anotherDevice, isNew }) => {
            setRepairs((list) => [repair, ...list.filter((r) => r.id !== repair.id)]);
            setDrafts((list) => list.filter((d) => d.id !== repair.id));
            void reload(false);
            openDraft.current = null;
            if (anotherDevice) return;
            setIntake(null);
            if (!isNew) return show("Repair saved.");
            show(`Repair saved. Ticket: ${shortTicket(repair.ticket_number)} — choose payment option below.`, "info", 5000);
            setPaymentFor(repair);
          }}
        />
      )}
      {deleting && shopId && (
        <div className="repairs-cover" role="dialog" aria-label="Delete Repair?">
          <div className="repairs-dialog">
            <h3>Delete Repair?</h3>
            <p>
              You are about to permanently delete repair <strong>#{String(deleting.ticket_number ?? "")}</strong> for{" "}
              <strong>
                {String(deleting.customer_first_name ?? "")} {String(deleting.customer_last_name ?? "")}
              </strong>
              . This action cannot be undone.
            </p>
            <div className="repairs-dialog-actions">
              <button type="button" onClick={() => setDeleting(null)}>
                Cancel
              </button>
              <button
                type="button"
                className="repairs-danger"
                onClick={() => {
                  const gone = deleting;
                  setDeleting(null);
                  setOpenId(null);
                  setRepairs((list) => list.filter((r) => r.id !== gone.id));
                  show(`Deleted repair #${String(gone.ticket_number ?? "")}.`);
                  void deleteRepairLocal(shopId, gone.id)
                    .then(() => notifyLocalDataChanged("repairs", shopId))
                    .catch((error: unknown) =>
                      show(error instanceof Error && error.message ? error.message : "Failed to delete repair.", "error", 5000),
                    );
                }}
              >
                Confirm Delete
              </button>
            </div>
          </div>
        </div>
      )}
      {paymentFor && (
        <PaymentOptions
          repair={paymentFor}
          owing={owingDevices(batchOf(paymentFor, repairs), (r) => Math.max(0, Number(r.amount_paid) || 0))}
          balance={repairTotals(paymentFor).balanceDue}
          currency={currency}
          fromView={false}
          onSend={(list, deposit) => sendRepairsToTill(list, deposit, { leavePage, navigate }, "intake")}
          onSkip={() => {
            setAfterIntake(paymentFor);
            setPaymentFor(null);
          }}
        />
      )}
      {afterIntake && shopId && (
        <IntakeAfterSteps
          key={afterIntake.id}
          shopId={shopId}
          repair={afterIntake}
          batch={batchOf(afterIntake, repairs)}
          settings={settings}
          staff={staffRef}
          show={show}
          onClose={() => setAfterIntake(null)}
        />
      )}
      {pinFor && (
        <RefundPinDialog
          title="Manager PIN"
          text="Enter the manager or director PIN used for returns to delete this repair."
          settings={settings as RefundPinSettings | null}
          onAuthorised={() => {
            setDeleting(pinFor);
            setPinFor(null);
          }}
          onCancel={() => setPinFor(null)}
        />
      )}
      {matching.length > visible && (
        <div className="repairs-more">
          <button type="button" onClick={() => setVisible((v) => v + PAGE_ROWS)}>
            Show more ({matching.length - visible} more)
          </button>
          <button type="button" onClick={() => setVisible(matching.length)}>
            Show all
          </button>
        </div>
      )}
    </section>
  );
}

function DraftList({
  drafts,
  rights,
  onHide,
  onDelete,
  onContinue,
}: {
  drafts: DraftRow[];
  rights: Parameters<typeof canDeleteDraft>[1];
  onHide: () => void;
  onDelete: (id: string) => void;
  onContinue: (draft: DraftRow) => void;
}) {
  return (
    <section className="repairs-drafts" aria-label="Draft repairs">
      <header>
        <h2>Draft Repairs ({drafts.length})</h2>
        <button type="button" onClick={onHide}>
          Hide
        </button>
      </header>
      <ul>
        {drafts.map((d) => {
          const s = (d.draft_data ?? {}) as Record<string, unknown>;
          const by = d.staff_name || d.user_name || "Unknown";
          return (
            <li key={d.id}>
              <strong>
                {String(s.customer_first_name || "Unknown")} {String(s.customer_last_name ?? "")}
              </strong>{" "}
              {String(s.device_make ?? "")} {String(s.device_model ?? "")}
              <div className="repairs-sub">
                Started by {by} · {formatShortDateTime(d.updated_at ?? d.created_at)}
              </div>
              <button type="button" onClick={() => onContinue(d)}>
                Continue
              </button>
              {canDeleteDraft(d, rights) && (
                <button type="button" aria-label="Delete draft" onClick={() => onDelete(d.id)}>
                  ✕
                </button>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

interface ValueFilterProps {
  column: ValueFilterColumn;
  heading: string;
  repairs: Repair[];
  settings: ShopSettings | null;
  chosen: string[];
  onChange: (column: ValueFilterColumn, values: string[]) => void;
}

/** A heading's list of values to keep; the list is worked out only while it is open. */
function ValueFilter({ column, heading, repairs, settings, chosen, onChange }: ValueFilterProps) {
  const [open, setOpen] = useState(false);
  const options = useMemo(() => (open ? filterOptions(repairs, column, settings) : []), [open, repairs, column, settings]);
  const toggle = (value: string) => onChange(column, chosen.includes(value) ? chosen.filter((v) => v !== value) : [...chosen, value]);
  return (
    <details className="repairs-filter" open={open} onToggle={(e) => setOpen((e.target as HTMLDetailsElement).open)}>
      <summary aria-label={`Filter ${heading}`} className={chosen.length ? "active" : undefined}>
        {chosen.length ? `(${chosen.length})` : "▾"}
      </summary>
      <div className="repairs-filter-list">
        {options.map((value) => (
          <label key={value}>
            <input type="checkbox" checked={chosen.includes(value)} onChange={() => toggle(value)} /> {value}
          </label>
        ))}
      </div>
    </details>
  );
}

interface RowProps {
  repair: Repair;
  payment: PaymentCell;
  batchSize: number;
  settings: ShopSettings | null;
  staffFormat: unknown;
  currency: string;
  busy: boolean;
  onAction: (repair: Repair, action: "ready" | "collected") => void;
  onOpen: (id: string) => void;
}

const text = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : "—");

const RepairRow = memo(function RepairRow({
  repair: r,
  payment,
  batchSize,
  settings,
  staffFormat,
  currency,
  busy,
  onAction,
  onOpen,
}: RowProps) {
  const status = String(r.status ?? "");
  const ready = readyTime(r);
  const readyBy = r.ready_by_staff_name || (status === "collected" ? r.collected_by_staff_name : null);
  const name = (v: unknown) => staffNameShown(v, staffFormat);
  // A row action, without opening the row under it.
  const act = (action: "ready" | "collected") => (e: { stopPropagation: () => void }) => {
    e.stopPropagation();
    onAction(r, action);
  };
  return (
    <tr className="repairs-row" data-testid="repair-row" onClick={() => onOpen(r.id)}>
      <td>
        {shortTicket(r.ticket_number)}
        {batchSize > 1 && (
          // A mark every font draws: the number of devices booked in together.
          <span className="repairs-batch" title={`Linked intake · ${batchSize} devices`}>
            ×{batchSize}
          </span>
        )}
      </td>
      <td>
        {text(`${r.customer_first_name ?? ""} ${r.customer_last_name ?? ""}`.trim())}
        {r.mobile ? <div className="repairs-sub">{r.mobile}</div> : null}
      </td>
      <td>{text(r.device_make)}</td>
      <td>{text(r.device_model)}</td>
      <td>
        {r.colour ? <span className="repairs-swatch" style={{ background: colourValueSwatch(r.colour) }} /> : null}
        {text(r.colour)}
      </td>
      <td>{formatCurrency(listPrice(r), currency)}</td>
      <td title={payment.title} className={`repairs-pay ${payment.state}`}>
        {formatCurrency(payment.shown, currency)}
      </td>
      <td>
        {formatShortDateTime(r.created_at)}
        <div className="repairs-sub">by {name(r.staff_member)}</div>
      </td>
      <td>
        {ready ? formatShortDateTime(ready) : "—"}
        {ready ? <div className="repairs-sub">by {name(readyBy)}</div> : null}
      </td>
      <td>
        {r.collected_at ? formatShortDateTime(r.collected_at) : "—"}
        {r.collected_at ? <div className="repairs-sub">by {name(r.collected_by_staff_name || r.staff_member)}</div> : null}
      </td>
      <td>
        <span className={`repairs-status ${getRepairStatusColor(status, settings)}`}>{getRepairStatusLabel(status, settings)}</span>
      </td>
      <td className="repairs-actions">
        {status !== "ready" && status !== "collected" && status !== "warranty_return" && (
          <button type="button" disabled={busy} onClick={act("ready")}>
            Ready
          </button>
        )}
        {status === "ready" && (
          <button type="button" disabled={busy} onClick={act("collected")}>
            Collected
          </button>
        )}
        {status === "collected" && <span className="repairs-mark">Collected</span>}
        {status === "warranty_return" && <span className="repairs-mark">Warranty</span>}
      </td>
    </tr>
  );
});
