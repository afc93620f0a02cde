// The frame's scanner: a receipt or repair ticket scanned on any shop page that
// does not read scans itself opens that sale or repair.
import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { useAuth } from "../auth/AuthContext";
import { useAppLock } from "../locks/appLockContext";
import { useCurrentStaff } from "../auth/currentStaff";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { lookupRepairByTicket } from "../repairs/ticketLookup";
import { formatCurrency } from "../settings/formatting";
import { useSettings } from "../settings/SettingsProvider";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { looksLikeNonCode } from "../shared/scanCodes";
import type { TransactionRow } from "../sale/receiptData";
import { SaleChoiceDialog } from "../sale/SaleChoiceDialog";
import { findTransactionByReceiptCode, nearReceiptText, saleDetailPath } from "../sale/saleLookup";
import { FRAME_SCAN_MIN_LENGTH, FRAME_SCAN_PATTERN, routeScannedCode, routesScansOn } from "./scanRouting";

export function GlobalScanRouting({ path }: { path: string }) {
  const auth = useAuth();
  const appLock = useAppLock();
  const screenLock = useScreenLock();
  const { staff } = useCurrentStaff();
  const { settings } = useSettings();
  const navigate = useNavigate();
  const [choices, setChoices] = useState<TransactionRow[] | null>(null);
  const [choiceIntro, setChoiceIntro] = useState<string | undefined>(undefined);
  const shopId = auth.activeShop?.id ?? null;
  const enabled =
    !!auth.user &&
    !!shopId &&
    routesScansOn(path) &&
    !appLock.inputBlocked &&
    !screenLock.locked &&
    (!screenLock.applies || !!staff) &&
    !choices;

  useBarcodeScanner({
    enabled,
    minLength: FRAME_SCAN_MIN_LENGTH,
    alwaysAcceptPattern: FRAME_SCAN_PATTERN,
    ignoreScan: looksLikeNonCode,
    onScan: (code) => {
      if (!shopId) return;
      void routeScannedCode<TransactionRow>(code, {
        repairByTicket: (c) => lookupRepairByTicket(shopId, c),
        saleByReceipt: (c) => findTransactionByReceiptCode(c, shopId),
      }).then((route) => {
        if (route.kind === "go") navigate(route.to);
        else if (route.kind === "choose") {
          setChoiceIntro(route.near ? nearReceiptText(code, "open") : undefined);
          setChoices(route.sales);
        }
      });
    },
  });

  if (!choices) return null;
  const currency = String((settings as Record<string, unknown> | null)?.currency_code || "GBP");
  return (
    <SaleChoiceDialog
      sales={choices}
      intro={choiceIntro}
      money={(n) => formatCurrency(n, currency)}
      onChoose={(sale) => {
        setChoices(null);
        if (sale.receipt_number) navigate(saleDetailPath(sale.receipt_number, sale.id));
      }}
      onClose={() => setChoices(null)}
    />
  );
}
