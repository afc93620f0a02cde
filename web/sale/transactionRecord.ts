// The stored transaction row and its lines, as far as receipts and refunds read them.

export interface TransactionLine {
  id?: string | number;
  name?: string;
  barcode?: string | null;
  qty?: number;
  unit_price?: number;
  line_total?: number;
  tax_included?: boolean;
  hide_price?: boolean;
  display_amount?: number;
  line_role?: string;
  line_kind?: string;
  note?: string;
  repair_id?: string | null;
  source?: string;
  cost_price?: number | null;
  category?: string | null;
  stock_disposition?: string;
  line_discount_type?: string | null;
  line_discount_value?: number | null;
}

export interface TransactionRow {
  id: string;
  type: "sale" | "repair_payment" | "refund" | "exchange" | string;
  receipt_number?: string | null;
  created_at?: string;
  subtotal?: number | null;
  tax_amount?: number | null;
  tax_rate?: number | null;
  total_amount?: number | null;
  discount_amount?: number | null;
  promo_discount_amount?: number | null;
  items?: TransactionLine[] | null;
  receipt_promo_code_id?: string | null;
  payment_method?: string | null;
  payment_details?: Record<string, unknown> | null;
  staff_name?: string | null;
  notes?: string | null;
  shop_id?: string;
  staff_id?: string | null;
  repair_id?: string | null;
  original_transaction_id?: string | null;
  refund_reason?: string | null;
}
