// The repairs page: the shop's repairs, found by text or ticket, narrowed by
// status, column values and booking days, sorted by any column, with the
// row actions that mark a repair ready or collected.
import { useCallback, useMemo, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useOptionalAuth } from "../auth/AuthContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { getRepairStatuses } from "../settings/repairStatuses";
import { useSettings } from "../settings/SettingsProvider";
import { settingValue } from "../settings/settingsKeys";
import { hasAnyFilter, PAGE_ROWS } from "./repairList";
import { markCollectedFromRow, markReadyFromRow } from "./repairListData";
import { sendRepairsToTill } from "./repairPayments";
import { RepairDetail } from "./RepairDetail";
import { createWarrantyRepair } from "./repairActions";
import { restoreDraft } from "./repairDrafts";
import { usePendingRepairs } from "./usePendingRepairs";
import type { RefundPinSettings } from "../transactions/refundPin";
import { isRefundPinRequired } from "../transactions/refundPin";
import { useRepairScans } from "./useRepairScans";
import { useReconnectCounter, useRepairDrafts, useStaleDraftCleanup } from "./useRepairDrafts";
import { mayDeleteRepairs, shortTicket, type Repair } from "./repairRecord";
import { DraftList } from "./DraftList";
import { RepairListHeader } from "./RepairListHeader";
import { RepairListTable } from "./RepairListTable";
import { useRepairList } from "./useRepairList";
import { useRepairListView } from "./useRepairListView";
import { useRepairMessage } from "./useRepairMessage";
import { useRepairPageLinks } from "./useRepairPageLinks";
import { useRepairIntakeFlow } from "./useRepairIntakeFlow";
import { RepairsOfflineBanner } from "./RepairsOfflineBanner";
import { keepIntake } from "./intakeSession";
import { RepairPageDialogs } from "./RepairPageDialogs";
import "./repairs.css";

export function RepairsPage() {
  const auth = useOptionalAuth();
  const shopId = auth?.activeShop?.id ?? null;
  const { settings } = useSettings();
  const { staff } = useCurrentStaff();
  const [busyRow, setBusyRow] = useState<string | null>(null);
  const { message, show } = useRepairMessage();
  const reconnect = useReconnectCounter();
  const { repairs, setRepairs, transactions, loading, reload } = useRepairList(shopId, reconnect);
  const view = useRepairListView(repairs, transactions, settings);
  const { typed, setTyped, filters, setFilters, sort, setSort, visible, setVisible, search, current, matching } = view;
  const flow = useRepairIntakeFlow(shopId, loading, repairs);
  const { openDraft, draftGuard, intake, setIntake, setAfterIntake, paymentFor, setPaymentFor } = flow;
  const draftStore = useRepairDrafts(shopId, draftGuard);
  const { drafts, loading: draftsLoading, setDrafts, deleteDraft } = draftStore;
  const [deleting, setDeleting] = useState<Repair | null>(null);
  const [pinFor, setPinFor] = useState<Repair | null>(null);
  const [draftsHidden, setDraftsHidden] = useState(false);
  const pending = usePendingRepairs(shopId);
  const navigate = useNavigate();
  const [openId, setOpenId] = useState<string | null>(null);

  // Drafts that turned into repairs go as soon as either list changes size.
  useStaleDraftCleanup(shopId, !loading && !draftsLoading, drafts, repairs, setDrafts, draftGuard);

  useRepairPageLinks({ loading, repairs, show, navigate, setOpenId, setAfterIntake, setFilters });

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
    // What the page kept of a form goes too: coming back must not show the saved intake as unsaved.
    keepIntake(null);
  }, [setPaymentFor, setIntake]);
  const changed = useCallback((next: Repair) => setRepairs((list) => list.map((r) => (r.id === next.id ? next : r))), [setRepairs]);
  // Looked up only when the list or the open repair changes, not at every keystroke.
  const openRepair = useMemo(() => (openId ? (repairs.find((r) => r.id === openId) ?? null) : null), [repairs, openId]);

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

  const statuses = getRepairStatuses(settings);
  const staffFormat = settingValue(settings, "receipt_staff_name_format");
  const currency = String(settingValue(settings, "currency_code") || "GBP");

  const notice = message && (
    <div className={`repairs-message ${message.tone}`} role="status">
      {message.text}
    </div>
  );

  return (
    <section className="repairs-page">
      <RepairListHeader
        typed={typed}
        onType={setTyped}
        filters={filters}
        setFilters={setFilters}
        statuses={statuses}
        onNewIntake={() => setIntake({ editing: null, draft: null, key: Date.now() })}
        onClear={hasAnyFilter(current, sort) ? view.clearAll : null}
      />
      <RepairsOfflineBanner
        pending={pending}
        onRetried={(text) => {
          void reload(false);
          if (text) show(text, "info", 6000);
        }}
      />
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
      {!(openRepair && shopId) && notice}
      <h2 className="repairs-count">Repairs ({matching.length})</h2>
      <RepairListTable
        tableWrap={view.tableWrap}
        search={search}
        sort={sort}
        onSort={setSort}
        filters={filters}
        onValues={view.setValues}
        repairs={repairs}
        rows={view.rows}
        win={view.win}
        payments={view.payments}
        batches={view.batches}
        settings={settings}
        staffFormat={staffFormat}
        currency={currency}
        busyRow={busyRow}
        onAction={rowAction}
        onOpen={setOpenId}
        empty={!loading && matching.length === 0}
      />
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
            if (!made.ok) return show(made.error.message, "error", made.error.code === "no_staff" ? 4000 : 5000);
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
          notice={notice}
        />
      )}
      <RepairPageDialogs
        shopId={shopId}
        settings={settings}
        staff={staffRef}
        currency={currency}
        repairs={repairs}
        setRepairs={setRepairs}
        reload={reload}
        drafts={draftStore}
        flow={flow}
        deleting={deleting}
        setDeleting={setDeleting}
        pinFor={pinFor}
        setPinFor={setPinFor}
        setOpenId={setOpenId}
        tillSteps={{ leavePage, navigate }}
        show={show}
      />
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
