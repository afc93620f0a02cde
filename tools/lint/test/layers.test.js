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

test("an import that runs up the stack is refused, wherever the file sits and however it imports", async () => {
  const refused = [
    ["shared/money.ts", 'import { db } from "../data/db";'],
    ["data/syncPush.ts", 'import { isDesktopShell } from "../bridge/edition";'],
    ["bridge/edition.ts", 'import type { Settings } from "../settings/SettingsProvider";'],
    ["print/nativePrint.ts", 'export { sale } from "../till/sale";'],
    ["locks/roles.ts", 'export * from "../repairs/repairLines";'],
    ["auth/shops.ts", 'const page = () => import("../frame/App");'],
    ["till/sale.ts", 'import { App } from "../frame/App";'],
    ["shell/updates/useDesktopUpdater.ts", 'import { LayoutWrapper } from "../../frame/LayoutWrapper";'],
    ["till/tiles/tileActions.ts", 'import "../../frame/frame.css";'],
    ["staff/StaffPage.tsx", 'import { PAGE_ROUTES } from "../frame/pageRoutes";'],
    ["settings/SettingsPage.tsx", 'import { computeStaffRevenue } from "../staff/commission";'],
    ["analytics/salesAnalytics.ts", 'import { loadTransactionsMerged } from "../transactions/transactionLoading";'],
    ["analytics/insights.ts", 'import { usePeriodLoad } from "../records/usePeriodLoad";'],
    ["records/StatsPage.tsx", 'import { App } from "../frame/App";'],
    ["compose/RepairEmailComposer.tsx", 'import { logRepairEmail } from "../repairs/repairEmail";'],
  ];
  for (const [file, code] of refused) {
    const messages = await upward(file, code);
    assert.equal(messages.length, 1, `${file}: ${code}`);
    assert.match(messages[0], /never runs upward/);
  }
  const [message] = await upward("shared/money.ts", 'import { db } from "../data/db";');
  assert.match(message, /'shared' may not import from 'data'/);
  assert.match(
    message,
    /shared < data < bridge < settings, auth, locks, print, shell, photos < analytics < compose < records, public, mail, dashboard and the other page areas < frame/,
  );
});

test("imports down the stack, across one level, inside a folder or from packages pass", async () => {
  const allowed = [
    ["frame/App.tsx", 'import { PosPage } from "../till/PosPage";'],
    ["till/PosPage.tsx", 'import { printReceipt } from "../print/receiptPrinting";'],
    ["till/sale.ts", 'import { repairLines } from "../repairs/repairLines";'],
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
