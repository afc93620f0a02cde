// The till page's own dialogs and modes: trade-in, refund and its receipt, and "Clear" asking first.
import { useEffect, useState } from "react";
import { BEFORE_LOCK_EVENT } from "../shared/pageState";
import type { PendingReceipt } from "../sale/ReceiptChoice";
import type { ScannedSale } from "./useScannedSale";

export function useTillDialogs(scanned: Pick<ScannedSale, "closeFound" | "choose">) {
  // The trade-in dialog, with the description it opens with (a trade-in tile's name).
  const [tradeIn, setTradeIn] = useState<{ description: string } | null>(null);
  // Refund mode, and the receipt choice of the refund just written.
  const [refundMode, setRefundMode] = useState(false);
  const [refundReceipt, setRefundReceipt] = useState<PendingReceipt | null>(null);
  // "Clear" asks first when there is anything to lose.
  const [confirmClear, setConfirmClear] = useState(false);

  // A screen lock closes the till's open dialogs (the catalogue closes its own); the basket itself stays for whoever unlocks.
  const closeFound = scanned.closeFound;
  const closeChoices = scanned.choose;
  useEffect(() => {
    const close = () => {
      setTradeIn(null);
      closeFound();
      closeChoices(null);
      setConfirmClear(false);
      setRefundMode(false);
    };
    window.addEventListener(BEFORE_LOCK_EVENT, close);
    return () => window.removeEventListener(BEFORE_LOCK_EVENT, close);
  }, [closeFound, closeChoices]);
  return { tradeIn, setTradeIn, refundMode, setRefundMode, refundReceipt, setRefundReceipt, confirmClear, setConfirmClear };
}

export type TillDialogState = ReturnType<typeof useTillDialogs>;
