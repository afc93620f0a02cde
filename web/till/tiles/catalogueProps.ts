// What the till page hands its catalogue: the shop, its catalogue state and settings, and what a
// tap, a scan or a dialog tells the page. The catalogue's hooks read these as well as its component.
import type { RefObject } from "react";
import type { LineExtras } from "../../sale/basket";
import type { ShopSettings } from "../../settings/settingsKeys";
import type { StockItem, Tile } from "../../stock/catalogue";
import type { TillCatalogueState } from "./useTillCatalogue";

export interface TillCatalogueProps {
  shopId: string;
  cat: TillCatalogueState;
  settings: ShopSettings | null;
  /** No salesperson chosen: nothing may be added. */
  disabled: boolean;
  money: (n: number) => string;
  showToast: (text: string, tone?: "info" | "error", ms?: number) => void;
  /** Puts a stock item into the basket (with the tile it was reached by, and a typed price). */
  onAddItem: (item: StockItem, tile: Tile | null, price?: number | null, extras?: LineExtras) => void;
  /** Puts a service tile into the basket. */
  onAddService: (tile: Tile, price?: number | null, extras?: LineExtras) => void;
  /** Opens the trade-in dialog (with a trade-in tile's name as its description). */
  onTradeIn: (description?: string) => void;
  /**
   * A scanned code that is no stock item's barcode: the page may know it (a
   * promo, a receipt, a repair ticket). True when it was handled.
   */
  onOtherCode?: (code: string) => Promise<boolean>;
  /** A scanned promo code or promo link: true when it was taken as one (never dropped as a foreign code). */
  onPromoScan?: (code: string) => boolean;
  /** The product editor opened or closed (a scanner should not feed the till while it is open). */
  onEditorOpenChange?: (open: boolean) => void;
  /** Any of the catalogue's dialogs or menus opened or closed (a scheduled screen lock is cancelled while one is open). */
  onDialogOpenChange?: (open: boolean) => void;
  /** The till: a scanner's keys are read wherever focus is inside it and not in a text field. */
  scanRoot?: RefObject<HTMLElement | null>;
  /** A dialog of the page is open: scans wait until it closes. */
  scanBlocked?: boolean;
  /** Asked as each scan comes in: true while a sale is being completed, whose basket a scan must not change. */
  scanHeld?: () => boolean;
}
