// What the till's terminal overlay shows for each state of a card payment.
import type { PaymentStatus } from "./types";

export type OverlayButton = "cancel_on_terminal" | "try_again" | "no_charge_on_terminal" | "switch_to_cash" | "close";

export interface TerminalOverlay {
  title: string;
  message: string;
  showTotal: boolean;
  buttons: OverlayButton[];
}

export const CANCELLED_ON_TERMINAL = "Payment cancelled on terminal.";

/**
 * `unsettled`: the terminal has not said what became of an earlier payment of
 * this checkout; staff who see no charge on the terminal may say so and try again.
 */
export function terminalOverlay(status: PaymentStatus, message = "", unsettled = false): TerminalOverlay | null {
  if (unsettled)
    return { title: "Payment Failed", message, showTotal: false, buttons: ["try_again", "no_charge_on_terminal", "switch_to_cash"] };
  switch (status) {
    case "waiting_for_card":
      return {
        title: "Waiting for Customer",
        message: "Amount sent to terminal. Ask customer to insert or tap card.",
        showTotal: true,
        buttons: ["cancel_on_terminal"],
      };
    case "processing":
      return { title: "Processing Payment", message, showTotal: false, buttons: [] };
    case "approved":
      return { title: "Payment Approved", message, showTotal: false, buttons: [] };
    case "declined":
      return { title: "Card Declined", message, showTotal: false, buttons: ["try_again", "switch_to_cash"] };
    case "error":
    case "unknown":
      return { title: "Payment Failed", message, showTotal: false, buttons: ["try_again", "switch_to_cash"] };
    case "cancelled":
      return { title: "Payment Cancelled", message, showTotal: false, buttons: ["close"] };
  }
}
