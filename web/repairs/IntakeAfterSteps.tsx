/**
 * The steps after a new intake is saved and its payment chosen: the customer's ticket (print, e-mail
 * or none), then the shop copy or the sticker label for the device. Each dialog closes into the next.
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../bridge/bridgeTypes";
import { isPrintQueueBusy, waitForPrintQueueIdle } from "../print/printQueue";
import type { ShopSettings } from "../settings/settingsKeys";
import type { Repair, StaffRef } from "./repairRecord";
import {
  buildRepairTicketData,
  isLabelConnectionError,
  prefetchTicket,
  printRepairLabel,
  printShopCopy,
  runWithLimit,
  SHOP_COPY_FAILED,
  ticketPaidAmounts,
  ticketSections,
} from "./repairTicket";
import { useTicketPrinting } from "./TicketPrinting";
import { RepairEmailDialog } from "./RepairEmailDialog";

type Show = (text: string, tone?: "info" | "error", ms?: number) => void;

const SHOP_COPY_SLOW =
  "Shop copy is taking too long. Tap Skip — you can print the ticket from the repair view. If paper feeds later, discard the late copy.";
const LABEL_FAILED_INTAKE = "Label print failed. Connect your label printer in Settings → Hardware → Label Printer, then try again.";

export interface IntakeAfterStepsProps {
  shopId: string;
  repair: Repair;
  /** The devices of the intake in order; one for a single device. */
  batch: Repair[];
  settings: ShopSettings | null;
  staff: StaffRef;
  show: Show;
  onClose: () => void;
}

type Step = "ticket" | "printing" | "emailing" | "copy";

export function IntakeAfterSteps(p: IntakeAfterStepsProps) {
  const promptTicket = p.settings?.repair_intake_prompt_ticket !== false;
  const promptLabel = p.settings?.repair_intake_prompt_label !== false;
  const [step, setStep] = useState<Step | null>(promptTicket ? "ticket" : promptLabel ? "copy" : null);
  const closed = useRef(false);
  const finish = () => {
    if (closed.current) return;
    closed.current = true;
    p.onClose();
  };
  const afterTicket = () => (promptLabel ? setStep("copy") : (setStep(null), finish()));
  const tickets = useTicketPrinting({ shopId: p.shopId, settings: p.settings, show: p.show, onDone: afterTicket });
  useEffect(() => {
    if (step === null) finish();
  });

  const device = `${String(p.repair.device_make ?? "")} ${String(p.repair.device_model ?? "")}`.trim();
  let body: ReactNode = null;
  if (step === "ticket") {
    const many = p.batch.length > 1;
    const go = (runs: Repair[][]) => {
      setStep("printing");
      tickets.printTickets(runs);
    };
    body = (
      <div className="repairs-cover" role="dialog" aria-label="Repair saved">
        <div className="repairs-dialog">
          <h3>Repair saved</h3>
          <p>
            Ticket {String(p.repair.ticket_number ?? "")} · {device || "Device"}
          </p>
          <div className="repairs-dialog-actions">
            <button type="button" onClick={() => go([[p.repair]])}>
              {many ? `Print ticket — ${device || "this device"} only` : "Print ticket"}
            </button>
            {many && (
              <>
                <button type="button" onClick={() => go(p.batch.map((r) => [r]))}>
                  Print each ticket separately
                </button>
                <button type="button" onClick={() => go([p.batch])}>
                  Print joint ticket — all {p.batch.length} devices
                </button>
              </>
            )}
            <button type="button" onClick={() => setStep("emailing")}>
              Email ticket
            </button>
            <button type="button" onClick={afterTicket}>
              No ticket
            </button>
          </div>
        </div>
      </div>
    );
  } else if (step === "emailing") {
    body = (
      <RepairEmailDialog
        shopId={p.shopId}
        repair={p.repair}
        settings={p.settings}
        staff={p.staff}
        purpose="repair_intake"
        onClose={(outcome) => {
          if (outcome) p.show(outcome.noteError ?? outcome.message, outcome.noteError ? "error" : "info", 5000);
          afterTicket();
        }}
      />
    );
  } else if (step === "copy") {
    body = <ShopCopyDialog {...p} device={device} onDone={() => (setStep(null), finish())} />;
  }
  return (
    <>
      {body}
      {tickets.element}
    </>
  );
}

function ShopCopyDialog(p: IntakeAfterStepsProps & { device: string; onDone: () => void }) {
  const offerCopy = p.settings?.repair_intake_label_offer_ticket !== false;
  const [waiting, setWaiting] = useState(() => isPrintQueueBusy());
  const [working, setWorking] = useState<"copy" | "label" | null>(null);
  const [failure, setFailure] = useState<{ kind: "copy" | "label"; message: string } | null>(null);
  const ticketData = useRef<ReturnType<typeof buildRepairTicketData> | null>(null);

  useEffect(() => {
    let alive = true;
    // The ticket is rendered ahead, so the shop copy prints at once.
    void ticketPaidAmounts(p.shopId, [p.repair]).then((paidOf) => {
      if (!alive) return;
      ticketData.current = buildRepairTicketData(p.repair, ticketSections(p.settings), { settings: p.settings, paidOf });
      prefetchTicket(ticketData.current.receiptData);
    });
    if (isPrintQueueBusy())
      void waitForPrintQueueIdle(8_000, 200)
        .catch(() => undefined)
        .then(() => alive && setWaiting(false));
    return () => {
      alive = false;
    };
  }, [p.shopId, p.repair, p.settings]);

  const copy = async () => {
    setWorking("copy");
    setFailure(null);
    try {
      const data =
        ticketData.current ??
        buildRepairTicketData(p.repair, ticketSections(p.settings), {
          settings: p.settings,
          paidOf: await ticketPaidAmounts(p.shopId, [p.repair]),
        });
      await runWithLimit(printShopCopy(data.receiptData), 30_000, SHOP_COPY_SLOW);
      p.onDone();
    } catch (err) {
      setFailure({ kind: "copy", message: errorText(err) || SHOP_COPY_FAILED });
    } finally {
      setWorking(null);
    }
  };

  const label = async () => {
    setWorking("label");
    setFailure(null);
    try {
      if (isPrintQueueBusy()) await waitForPrintQueueIdle(8_000, 200).catch(() => undefined);
      await printRepairLabel({
        repair: p.repair,
        shopId: p.shopId,
        settings: p.settings,
        shopName: typeof p.settings?.shop_name === "string" ? p.settings.shop_name : undefined,
        currencyCode: typeof p.settings?.currency_code === "string" ? p.settings.currency_code : undefined,
        currentStaffName: p.staff.name ?? undefined,
      });
      p.onDone();
    } catch (err) {
      setFailure({ kind: "label", message: errorText(err) || LABEL_FAILED_INTAKE });
    } finally {
      setWorking(null);
    }
  };

  const busy = working !== null || waiting;
  return (
    <div className="repairs-cover" role="dialog" aria-label="Print shop copy?">
      <div className="repairs-dialog">
        <h3>Print shop copy?</h3>
        <p className="repairs-sub">
          Ticket {String(p.repair.ticket_number ?? "")} · {p.device || "Device"}
        </p>
        <p>
          Print a second <strong>thermal ticket</strong> for the device / back office (one for the customer, one for you), or a sticker{" "}
          <strong>label</strong> if you use a label printer — or skip for now.
        </p>
        {waiting && <p className="repairs-sub">Finishing the customer ticket print…</p>}
        {failure && (
          <div role="alert" className="repairs-error">
            <strong>{failure.kind === "copy" ? "Shop copy print failed" : "Label print failed"}</strong>
            <p>{failure.message}</p>
            {failure.kind === "label" && offerCopy ? (
              <>
                <p>
                  <strong>Print a shop thermal ticket instead?</strong> Use the till printer for a paper copy to attach to the device when
                  the label printer is unavailable.
                </p>
                <div className="repairs-dialog-actions">
                  <button type="button" disabled={busy} onClick={() => void copy()}>
                    Yes — print shop thermal ticket
                  </button>
                  <button type="button" disabled={busy} onClick={() => void label()}>
                    Try label again
                  </button>
                </div>
              </>
            ) : null}
            <p className="repairs-sub">
              {failure.kind === "label" && isLabelConnectionError(failure.message)
                ? "Connect a label printer in Settings → Hardware → Label Printer (USB or Bluetooth) if you prefer sticker labels."
                : "Fix the printer, then try again. This dialog stays open until printing succeeds or you skip."}
            </p>
          </div>
        )}
        <div className="repairs-dialog-actions">
          {offerCopy && (
            <button type="button" disabled={busy} onClick={() => void copy()}>
              {working === "copy" ? "Printing shop copy…" : waiting ? "Waiting…" : " Print shop copy (thermal)"}
            </button>
          )}
          <button type="button" disabled={busy} onClick={() => void label()}>
            {working === "label" ? "Printing label…" : waiting ? "Waiting…" : " Print sticker label"}
          </button>
          <button type="button" onClick={p.onDone}>
            {failure ? "Skip for now" : "Skip"}
          </button>
        </div>
      </div>
    </div>
  );
}
