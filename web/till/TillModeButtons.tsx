// The till's other ways of being used beside selling: a refund, an exchange.
export function TillModeButtons({
  disabled,
  exchangeActive,
  onRefund,
  onExchange,
}: {
  disabled: boolean;
  exchangeActive: boolean;
  onRefund: () => void;
  onExchange: () => void;
}) {
  return (
    <>
      <button type="button" className="till-mode" data-testid="till-refund-mode" disabled={disabled} onClick={onRefund}>
        Refund
      </button>
      <button
        type="button"
        className="till-mode"
        data-testid="till-exchange-mode"
        disabled={disabled || exchangeActive}
        onClick={onExchange}
      >
        Exchange
      </button>
    </>
  );
}
