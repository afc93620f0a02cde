// The web tree's layer rule, through the web tree's own eslint config.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { ESLint } from "eslint";

const root = fileURLToPath(new URL("../../..", import.meta.url));
const eslint = new ESLint({ cwd: root });

async function upward(file, code) {
  const [result] = await eslint.lintText(code, { filePath: `${root}web/${file}` });
  return result.messages.filter((m) => m.ruleId === "layers/stack").map((m) => m.message);
}

async function refusedAll(cases, reason) {
  for (const [file, code] of cases) {
    const messages = await upward(file, code);
    assert.equal(messages.length, 1, `${file}: ${code}`);
    assert.match(messages[0], reason);
  }
}

test("an import that runs up the stack is refused, wherever the file sits and however it imports", async () => {
  const refused = [
    ["shared/money.ts", 'import { db } from "../data/db";'],
    ["data/syncPush.ts", 'import { isDesktopShell } from "../bridge/edition";'],
    ["bridge/edition.ts", 'import type { Settings } from "../settings/SettingsProvider";'],
    ["print/nativePrint.ts", 'export { sale } from "../till/sale";'],
    ["auth/roles.ts", 'export * from "../repairs/repairLines";'],
    ["auth/AuthContext.tsx", 'import { AppLockProvider } from "../locks/AppLockProvider";'],
    ["orders/supplierOrders.ts", 'import { deleteSaleAndOrders } from "../transactions/saleOrders";'],
    ["stock/catalogue.ts", 'import type { BasketLine } from "../sale/basket";'],
    ["transactions/refundWrites.ts", 'import { completeExchange } from "../till/exchangeWrites";'],
    ["repairs/RepairsPage.tsx", 'import { PosPage } from "../till/PosPage";'],
    ["auth/shops.ts", 'const page = () => import("../frame/App");'],
    ["sale/sale.ts", 'import { App } from "../frame/App";'],
    ["shell/updates/useDesktopUpdater.ts", 'import { LayoutWrapper } from "../../frame/LayoutWrapper";'],
    ["till/tiles/tileActions.ts", 'import "../../frame/frame.css";'],
    ["staff/StaffPage.tsx", 'import { PAGE_ROUTES } from "../frame/pageRoutes";'],
    ["settings/SettingsPage.tsx", 'import { computeStaffRevenue } from "../staff/commission";'],
    ["analytics/salesAnalytics.ts", 'import { loadTransactionsMerged } from "../transactions/transactionLoading";'],
    ["analytics/insights.ts", 'import { usePeriodLoad } from "../records/usePeriodLoad";'],
    ["records/StatsPage.tsx", 'import { App } from "../frame/App";'],
    ["compose/RepairEmailComposer.tsx", 'import { logRepairEmail } from "../repairs/repairEmail";'],
  ];
  await refusedAll(refused, /never runs upward/);
  const [message] = await upward("shared/money.ts", 'import { db } from "../data/db";');
  assert.match(message, /'shared' may not import from 'data'/);
  assert.match(
    message,
    /shared < data < bridge < shell, photos, print, payments < auth < settings < locks, analytics, compose < stock, orders, customers < sale < transactions, inventory < repairs < till < records, staff, mail, dashboard, public, setup, admin and the other page areas < frame/,
  );
});

test("an import between two folders of one level is refused, so no two folders import each other", async () => {
  const refused = [
    ["print/receiptPrinting.ts", 'import { photoUrl } from "../photos/photoUrls";'],
    ["locks/ScreenLockProvider.tsx", 'import { periods } from "../analytics/periods";'],
    ["stock/catalogue.ts", 'import { getSupplierOrder } from "../orders/supplierOrders";'],
    ["inventory/InventoryPage.tsx", 'import { TransactionDialog } from "../transactions/TransactionDialog";'],
    ["records/ReportsPage.tsx", 'import { StaffPage } from "../staff/StaffPage";'],
    // A folder the stack does not name stands with the page areas at the top, beside them.
    ["newarea/Page.tsx", 'import { RecordsPage } from "../records/RecordsPage";'],
  ];
  await refusedAll(refused, /same level/);
});

test("imports down the stack, inside a folder or from packages pass", async () => {
  const allowed = [
    ["frame/App.tsx", 'import { PosPage } from "../till/PosPage";'],
    ["till/PosPage.tsx", 'import { printReceipt } from "../print/receiptPrinting";'],
    ["till/PosPage.tsx", 'import { repairIdOfLine } from "../sale/repairLines";'],
    ["till/useCheckout.ts", 'import { isRepairFullyPaid } from "../repairs/repairPayments";'],
    ["sale/sale.ts", 'import { isStockUntracked } from "../stock/catalogue";'],
    ["repairs/RepairDetail.tsx", 'import { RefundPanel } from "../transactions/RefundPanel";'],
    ["setup/SetupPage.tsx", 'import { PosPage } from "../till/PosPage";'],
    ["staff/commission.ts", 'import { isRepairFullyPaid } from "../repairs/repairPayments";'],
    ["locks/ScreenLockProvider.tsx", 'import { useAuth } from "../auth/AuthContext";'],
    ["print/nativePrint.ts", 'import { getDesktopInvoke } from "../bridge/desktopBridge";'],
    ["bridge/desktopBridge.ts", 'import { withTimeout } from "../shared/withTimeout";'],
    ["shared/ui/Dialog.tsx", 'import { helper } from "../data/helper";'],
    ["data/db.ts", 'import Dexie from "dexie";'],
    ["test-setup.ts", 'import "./frame/frame.css";'],
    ["data/storageBoundary.test.ts", 'import { rules } from "../eslint/storageBoundary.mjs";'],
    ["records/StatsPage.tsx", 'import { computeStatsInsights } from "../analytics/insights";'],
    ["mail/EmailsPage.tsx", 'import { RepairEmailComposer } from "../compose/RepairEmailComposer";'],
    ["records/SalesRecordsPage.tsx", 'import { TransactionDialog } from "../transactions/TransactionDialog";'],
    ["analytics/salesAnalytics.ts", 'import { resolveLineCategoryPath } from "../settings/saleLines";'],
  ];
  for (const [file, code] of allowed) assert.deepEqual(await upward(file, code), [], `${file}: ${code}`);
});
