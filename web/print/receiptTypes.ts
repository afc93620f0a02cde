/** The one record from which receipts and repair tickets are printed, rendered and e-mailed. */

export type PaperWidth = "58mm" | "80mm";
export type Align = "left" | "center" | "right";
export type RowSlot = "full" | "left" | "center" | "right";
export type PrintLayout = "thermal" | "document";

export const RECEIPT_WIDTH_DOTS: Record<PaperWidth, number> = { "58mm": 384, "80mm": 576 };

/** Anything but "58mm" counts as 80 mm paper. */
export function paperOf(width: unknown): PaperWidth {
  return width === "58mm" ? "58mm" : "80mm";
}

/** Printer dots per CSS pixel: every size of a thermal layout is multiplied by it. */
export function thermalScaleForPaper(paper: unknown): number {
  const p = paperOf(paper);
  const mm = p === "58mm" ? 58 : 80;
  return RECEIPT_WIDTH_DOTS[p] / ((96 * mm) / 25.4);
}

/** Extra left padding of a browser-printed thermal receipt. */
export function thermalSideNudgePx(paper: unknown): number {
  return paperOf(paper) === "80mm" ? 4 : 0;
}

export type ItemStyle = "normal" | "header" | "separator" | "subtotal" | "repair_detail";

export interface ReceiptItem {
  name: string;
  qty?: number;
  price?: number | string;
  line_total?: number;
  style?: ItemStyle;
  note?: string;
  hide_price?: boolean;
  display_amount?: number;
  barcode?: string;
  line_kind?: string;
  line_role?: string;
  tax_included?: boolean;
  taxNote?: string;
}

export interface ReceiptLine {
  label: string;
  value: string;
}

export interface ReceiptSplitPart {
  label: string;
  amount: number;
}

export interface PromoCodeData {
  code?: string;
  message?: string;
  qrCodeDataUrl?: string;
  barcodeData?: string;
}

export type PromoPosition = "before_items" | "after_items" | "after_totals" | "after_footer";

export interface ReceiptTemplateSection {
  id: string;
  type: string;
  enabled: boolean;
  order: number;
  fontSize?: number;
  bold?: boolean;
  italic?: boolean;
  align?: Align;
  rowSlot?: RowSlot;
  rowId?: number;
}

export interface ReceiptCustomLine {
  content: string;
  label?: string;
  enabled?: boolean;
  order?: number;
  fontSize?: number;
  bold?: boolean;
  italic?: boolean;
  align?: Align;
}

export type RepairQtyPosition = "left" | "middle" | "right";

export interface ReceiptConfig {
  headerAlignment?: Align;
  showShopName?: boolean;
  showShopAddress?: boolean;
  showShopPhone?: boolean;
  showShopEmail?: boolean;
  showVatNumber?: boolean;
  showCustomHeader?: boolean;
  customHeader?: string;
  showCustomFooter?: boolean;
  customFooter?: string;
  showStaffName?: boolean;
  staffNameFormat?: "full" | "first" | string;
  showPaymentMethod?: boolean;
  showChangeDue?: boolean;
  receiptShowTicketLabel?: boolean;
  receiptDateTimeSameLine?: boolean;
  receiptShowDateTimeLabels?: boolean;
  receiptItemsWrapNames?: boolean;
  receiptShowItemBarcode?: boolean;
  receiptBarcodeImage?: boolean;
  receiptShowLogo?: boolean;
  sections?: ReceiptTemplateSection[];
  customLines?: ReceiptCustomLine[];
  fontFamily?: string;
  fontSizeHeader?: number;
  fontSizeTitle?: number;
  fontSizeBody?: number;
  fontSizeFooter?: number;
  paddingTop?: number;
  paddingBottom?: number;
  paddingLeft?: number;
  paddingRight?: number;
  repairItemsQtyPosition?: RepairQtyPosition | string;
  repairItemsShowHeaders?: boolean;
}

export interface RepairItemLine {
  name: string;
  qty?: number;
  price?: number;
  item_kind?: string;
  category?: string;
}

export interface ReceiptTicketFields {
  customerName?: string;
  customerMobile?: string;
  customerEmail?: string;
  deviceMake?: string;
  deviceModel?: string;
  deviceColour?: string;
  deviceImei?: string;
  deviceSerial?: string;
  pin?: string;
  issue?: string;
  technicianNotes?: string;
  repairStatus?: string;
  quotedPrice?: number;
  quotedPriceJob?: number;
  accessoryTotal?: number;
  grandTotal?: number;
  quotedPriceTotal?: number;
  finalPrice?: number;
  amountPaid?: number;
  depositAmount?: number;
  balanceDue?: number;
  repairItems?: RepairItemLine[];
  warrantyDays?: number;
  warrantyExpiry?: string;
  terms?: string;
  bookedBy?: string;
  readyBy?: string;
  collectedBy?: string;
  paymentBy?: string;
}

export interface ReceiptData extends ReceiptTicketFields {
  width?: PaperWidth;
  currencySymbol?: string;
  config?: ReceiptConfig;
  shopName?: string;
  shopAddress?: string;
  shopPhone?: string;
  shopEmail?: string;
  website?: string;
  vatNumber?: string;
  title: string;
  subtitle?: string;
  ticketNumber?: string;
  receiptNumber?: string;
  barcodeData?: string;
  date?: string;
  staffName?: string;
  lines?: ReceiptLine[];
  items?: ReceiptItem[];
  totals?: ReceiptLine[];
  paymentMethod?: string;
  /** The words before the method: "Paid" unless a receipt says otherwise (a refund: "Refund Method"). */
  paymentLabel?: string;
  splitParts?: ReceiptSplitPart[];
  mixedCash?: number;
  mixedCard?: number;
  cashReceived?: number;
  changeDue?: number;
  refundDue?: number;
  footer?: string;
  customHeader?: string;
  customFooter?: string;
  logoUrl?: string;
  qrUrl?: string;
  qrMessage?: string;
  qrCodeDataUrl?: string;
  /** Older callers name the QR image so. */
  qrDataUrl?: string;
  promoCodeData?: PromoCodeData;
  promoLayoutPosition?: PromoPosition | string;
  openCashDrawer?: boolean;
}

/** The flat record that the template renderers read; `refundDue` is not carried over. */
export type ReceiptTemplateData = Omit<
  ReceiptData,
  "config" | "lines" | "refundDue" | "subtitle" | "openCashDrawer" | "receiptNumber" | "qrDataUrl" | "width" | "currencySymbol"
> & {
  width: PaperWidth;
  currencySymbol: string;
  /** The free lines other than "Staff" and "Payment" (an original receipt, a reason, a linked repair). */
  infoLines?: ReceiptLine[];
};

/** The shop header's alignment and show flags, and the logo flag, as the receipt config has them. */
export type ReceiptHeaderFlags = Pick<
  ReceiptConfig,
  "headerAlignment" | "showShopName" | "showShopAddress" | "showShopPhone" | "showShopEmail" | "showVatNumber" | "receiptShowLogo"
>;

export interface ReceiptTemplateLayout extends ReceiptHeaderFlags {
  sections: ReceiptTemplateSection[];
  customLines?: ReceiptCustomLine[];
  fontFamily?: string;
  fontSizeHeader?: number;
  fontSizeTitle?: number;
  fontSizeBody?: number;
  fontSizeFooter?: number;
  receiptDateTimeSameLine?: boolean;
  receiptShowDateTimeLabels?: boolean;
  receiptItemsWrapNames?: boolean;
  receiptShowItemBarcode?: boolean;
  receiptBarcodeImage?: boolean;
  receiptShowTicketLabel?: boolean;
  showStaffName?: boolean;
  staffNameFormat?: string;
  showPaymentMethod?: boolean;
  showChangeDue?: boolean;
  paddingTop?: number;
  paddingBottom?: number;
  paddingLeft?: number;
  paddingRight?: number;
  repairItemsQtyPosition?: string;
  repairItemsShowHeaders?: boolean;
  qrAsLink?: boolean;
  thermalScale?: number;
  printLayout?: PrintLayout;
  activeSections?: ReceiptTemplateSection[];
}

/**
 * The shop settings that receipts read. The settings provider supplies the whole row; printing
 * reads only these keys, so callers pass the row (or any part of it) as it is.
 */
export interface ReceiptShopSettings {
  shop_name?: string;
  shop_address?: string;
  shop_phone?: string;
  shop_email?: string;
  website?: string;
  vat_number?: string;
  logo_url?: string;
  currency_code?: string;
  thermal_printer_width?: string;
  receipt_footer?: string;
  receipt_show_shop_name?: boolean;
  receipt_show_shop_address?: boolean;
  receipt_show_shop_phone?: boolean;
  receipt_show_shop_email?: boolean;
  receipt_show_vat_number?: boolean;
  receipt_show_staff_name?: boolean;
  receipt_staff_name_format?: string;
  receipt_show_payment_method?: boolean;
  receipt_show_change_due?: boolean;
  receipt_show_custom_header?: boolean;
  receipt_show_custom_footer?: boolean;
  receipt_custom_header?: string;
  receipt_custom_footer?: string;
  receipt_show_qr_code?: boolean;
  receipt_qr_url?: string;
  receipt_qr_message?: string;
  receipt_show_logo?: boolean;
  receipt_header_alignment?: string;
  receipt_template?: unknown;
  receipt_font_family?: string;
  receipt_font_size_header?: number;
  receipt_font_size_title?: number;
  receipt_font_size_body?: number;
  receipt_font_size_footer?: number;
  receipt_custom_lines?: unknown;
  receipt_date_time_same_line?: boolean;
  receipt_show_date_time_labels?: boolean;
  receipt_items_wrap_names?: boolean;
  receipt_show_item_barcode?: boolean;
  receipt_barcode_image?: boolean;
  receipt_show_ticket_label?: boolean;
  receipt_padding_top?: number;
  receipt_padding_bottom?: number;
  receipt_padding_left?: number;
  receipt_padding_right?: number;
}
