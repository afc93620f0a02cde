// "Write email" on a repair: the shared composer addressed to the repair's customer, whose sent
// e-mail is noted on the repair and its customer.
import { useState } from "react";
import { createPortal } from "react-dom";
import { RepairEmailComposer, type ComposeOutcome } from "../compose/RepairEmailComposer";
import { orderEmailSender } from "../orders/orderEmail";
import type { ShopSettings } from "../settings/settingsKeys";
import { logRepairEmail } from "./repairEmail";
import type { Repair, StaffRef } from "./repairRecord";

export function RepairWriteEmail(props: {
  shopId: string;
  repair: Repair;
  settings: ShopSettings | null;
  staff: StaffRef;
  onSent: (outcome: ComposeOutcome) => void;
}) {
  const [open, setOpen] = useState(false);
  const sender = orderEmailSender(props.settings);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Write email
      </button>
      {open &&
        createPortal(
          <RepairEmailComposer
            target={{
              shopId: props.shopId,
              fromName: sender.name || null,
              fromAddress: sender.address || null,
              staff: props.staff,
              repair: props.repair,
              logToRepair: (sent) =>
                logRepairEmail({
                  shopId: props.shopId,
                  repairId: props.repair.id,
                  ...sent,
                  staffId: props.staff.id,
                  staffName: props.staff.name,
                }),
            }}
            onClose={() => setOpen(false)}
            onSaved={props.onSent}
          />,
          document.body,
        )}
    </>
  );
}
