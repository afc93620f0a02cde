// The repairs page reads the keyboard-wedge scanner itself while its intake
// form is closed (the frame leaves scans on this page to it): a scanned
// ticket or receipt opens its repair.
import { useRef } from "react";
import { readLocalShopRows } from "../data/storage";
import { useAppLock } from "../locks/appLockContext";
import { useScreenLock } from "../locks/ScreenLockProvider";
import { filterRepairsByTicketCode, normalizeScanCode, SHOP_SCAN_PATTERN } from "../shared/scanCodes";
import { useBarcodeScanner } from "../shared/useBarcodeScanner";
import { findTransactionByReceiptCode } from "../sale/saleLookup";
import type { Repair } from "./repairRecord";
import { REPAIR_SCAN_REPEAT_MS, resolveRepairScan, type RepairScanOutcome } from "./repairScan";
import { fetchRepairById } from "./repairView";
import { lookupRepairByTicket } from "./ticketLookup";

export interface RepairScanOptions {
  shopId: string | null;
  enabled: boolean;
  listed: readonly Repair[];
  searchBox: string;
  onOutcome: (outcome: RepairScanOutcome) => void;
}

export function useRepairScans(o: RepairScanOptions): void {
  const live = useRef(o);
  live.current = o;
  const appLock = useAppLock();
  const screenLock = useScreenLock();
  const resetActivity = useRef(screenLock.resetActivity);
  resetActivity.current = screenLock.resetActivity;
  useBarcodeScanner({
    enabled: o.enabled && !!o.shopId && !appLock.inputBlocked && !screenLock.locked,
    minLength: 4,
    alwaysAcceptPattern: SHOP_SCAN_PATTERN,
    scanCooldownMs: REPAIR_SCAN_REPEAT_MS,
    onScan: (code) => {
      const { shopId, listed, searchBox } = live.current;
      if (!shopId) return;
      void resolveRepairScan(code, searchBox, {
        listed,
        localByTicket: async (c) => filterRepairsByTicketCode((await readLocalShopRows("repairs", shopId)) as Repair[], c),
        lookupTicket: async (c) => (await lookupRepairByTicket(shopId, c)) as Repair | null,
        saleByReceipt: async (c) => {
          const found = await findTransactionByReceiptCode(c, shopId);
          if (found.kind === "one") return found.match;
          // The parts of one sale share its number: that is one receipt.
          if (found.kind === "several" && new Set(found.matches.map((m) => normalizeScanCode(m.receipt_number))).size === 1)
            return found.matches[0];
          return null;
        },
        repairById: (id) => fetchRepairById(shopId, id),
      }).then((outcome) => {
        if (outcome.kind === "open") resetActivity.current();
        live.current.onOutcome(outcome);
      });
    },
  });
}
