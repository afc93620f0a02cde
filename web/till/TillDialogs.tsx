// The till page's dialogs over the basket: trade-in, emptying the basket, refund,
// the sales a scanned receipt found, the receipt choice and "Completing sale".
import type { Dispatch } from "react";
import type { BasketLine } from "../sale/basket";
import { ReceiptChoice } from "../sale/ReceiptChoice";
import type { ShopSettings } from "../settings/settingsKeys";
import { Dialog } from "../shared/Dialog";
import type { BasketAction } from "./basketReducer";
import { FoundSaleDialog } from "./FoundSaleDialog";
import { SaleChoiceDialog } from "../sale/SaleChoiceDialog";
import { TillRefundPanel } from "./TillRefundPanel";
import { TradeInDialog } from "./TradeInDialog";
import type { AfterSale } from "./useAfterSale";
import type { Checkout } from "./useCheckout";
import type { ExchangeMode } from "./useExchangeMode";
import type { ScannedSale } from "./useScannedSale";
import type { TillDialogState } from "./useTillDialogs";
import type { ShowToast } from "./useTillToast";

export interface TillDialogsProps {
  shopId: string;
  settings: ShopSettings | null;
  staff: { id: string; name: string } | null;
  vatRate: number;
  money: (n: number) => string;
  symbol: string;
  basket: BasketLine[];
  dispatch: Dispatch<BasketAction>;
  showToast: ShowToast;
  reloadLocal: () => Promise<unknown> | void;
  checkout: Checkout;
  scanned: ScannedSale;
  exchange: ExchangeMode;
  afterSale: AfterSale;
  dialogs: TillDialogState;
  onClearBasket: () => void;
}

export function TillDialogs({
  shopId,
  settings,
  staff,
  vatRate,
  money,
  symbol,
  basket,
  dispatch,
  showToast,
  reloadLocal,
  checkout,
  scanned,
  exchange,
  afterSale,
  dialogs,
  onClearBasket: clearBasket,
}: TillDialogsProps) {
  const { tradeIn, setTradeIn, refundMode, setRefundMode, refundReceipt, setRefundReceipt, confirmClear, setConfirmClear } = dialogs;
  const { foundSale, reprint } = scanned;
  const { receipt } = checkout;
  return (
    <>
      {tradeIn && (
        <TradeInDialog
          symbol={symbol}
          money={money}
          basket={basket}
          description={tradeIn.description}
          onClose={() => setTradeIn(null)}
          onAdd={(line, goToCheckout) => {
            setTradeIn(null);
            dispatch({ type: "add-line", line });
            showToast(`Trade-in: ${line.name} − ${money(Math.abs(line.price))}`);
            if (!goToCheckout) return;
            if (staff) checkout.setCheckoutOpen(true);
            else showToast("Select a salesperson, then tap Checkout to pay the customer.", "error", 4000);
          }}
        />
      )}
      {confirmClear && (
        <Dialog title="Empty the basket?" onClose={() => setConfirmClear(false)} testId="till-confirm-clear">
          <p>{basket.length === 1 ? "Its line is removed" : `All ${basket.length} lines are removed`}; nothing has been charged.</p>
          <div className="till-checkout-actions">
            <button type="button" onClick={() => setConfirmClear(false)}>
              Keep the basket
            </button>
            <button type="button" className="till-primary" data-testid="till-confirm-clear-yes" onClick={clearBasket}>
              Empty basket
            </button>
          </div>
        </Dialog>
      )}
      {refundMode && (
        <TillRefundPanel
          shopId={shopId}
          settings={settings}
          staff={staff ? { id: staff.id, name: staff.name } : null}
          vatRate={vatRate}
          money={money}
          showToast={showToast}
          onClose={() => setRefundMode(false)}
          onReceipt={(pending) => {
            setRefundMode(false);
            setRefundReceipt(pending);
          }}
          onExchange={(sale) => {
            setRefundMode(false);
            exchange.enter(sale.receipt_number ?? null);
          }}
        />
      )}
      {scanned.choices && (
        <SaleChoiceDialog
          sales={scanned.choices}
          intro={scanned.choiceIntro}
          money={money}
          onChoose={scanned.choose}
          onClose={() => scanned.choose(null)}
        />
      )}
      {foundSale && (
        <FoundSaleDialog
          sale={foundSale}
          money={money}
          onReprint={() => scanned.printAgain(foundSale)}
          onClose={scanned.closeFound}
          onExchange={() => {
            scanned.closeFound();
            exchange.enter(foundSale.receipt_number ?? null);
          }}
        />
      )}
      <ReceiptChoice
        pending={checkout.pendingReceipt ?? refundReceipt ?? reprint}
        settings={settings}
        notify={showToast}
        // A receipt printed again leaves the basket as it is.
        onFinished={
          checkout.pendingReceipt
            ? () => afterSale.finish(receipt)
            : refundReceipt
              ? () => {
                  // Back to selling, with the stock the refund returned.
                  setRefundReceipt(null);
                  void reloadLocal();
                }
              : scanned.closeReprint
        }
      />
      {checkout.saleStatus !== null && !receipt && !checkout.terminal && (
        <div className="till-cover" role="status" data-testid="till-completing">
          <div className="till-dialog">
            <h2>Completing sale</h2>
            <p>Please wait…</p>
          </div>
        </div>
      )}
    </>
  );
}
