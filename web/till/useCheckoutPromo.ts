// The promos of the sale being built: the code taken off this sale (typed,
// scanned or fired by a rule) and the next-visit code its receipt will print.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { settingValue, type ShopSettings } from "../settings/settingsKeys";
import type { BasketLine } from "../sale/basket";
import {
  extractPromoCode,
  isPromoCodeScan,
  loadPromoCodes,
  promoUsedUpOnBackend,
  validatePromoCode,
  type OrderDiscount,
  type PromoItem,
} from "../sale/promoCodes";
import { matchPromoRule, normalizePromoRules, promoRowFromRule } from "../sale/promoRules";
import {
  createCustomPromo,
  createPresetPromo,
  createPromoCodeLocal,
  generatePromoCode,
  normalizePromoPresets,
  resolvePromoPosition,
  type CustomPromoInput,
  type PromoCodeRow,
  type PromoPreset,
} from "../sale/receiptPromo";
import type { ShowToast } from "./useTillToast";
import type { PromoPosition } from "../print/receiptTypes";

export interface CheckoutPromo {
  applied: PromoCodeRow | null;
  receiptPromo: PromoCodeRow | null;
  presets: PromoPreset[];
  /** The error of the last typed code, shown under the field. */
  error: string;
  /** The receipt position and message a new code starts with. */
  defaultPosition: PromoPosition;
  defaultMessage: string;
  /** Applies a typed code; true when it was applied. */
  applyTyped: (text: string) => boolean;
  /** Takes a scan that carries one of the shop's codes: applies it and answers true. */
  takeScan: (scan: string) => boolean;
  /** Applies a scanned code or link, saying what became of it. */
  applyScanned: (scan: string) => void;
  remove: () => void;
  choosePreset: (preset: PromoPreset) => Promise<void>;
  /** Makes the custom next-visit code of the checkout's form; true when it was made. */
  createCustom: (input: CustomPromoInput) => Promise<boolean>;
  removeReceiptPromo: () => void;
  /** The checkout opens: rules may fire again and an earlier receipt promo goes. */
  opened: () => void;
  /** The sale is done or dropped: nothing carries over to the next one. */
  reset: () => void;
  /** Fires the basket's first matching rule; the checkout calls it while it is open. */
  fireRules: () => void;
}

export function useCheckoutPromo(o: {
  shopId: string | null;
  basket: readonly BasketLine[];
  orderDiscount: OrderDiscount;
  itemsById: ReadonlyMap<string, PromoItem>;
  settings: ShopSettings | null;
  symbol: string;
  showToast: ShowToast;
}): CheckoutPromo {
  const { shopId, basket, orderDiscount, itemsById, settings, symbol, showToast } = o;
  const [codes, setCodes] = useState<PromoCodeRow[]>([]);
  const [applied, setApplied] = useState<PromoCodeRow | null>(null);
  const [receiptPromo, setReceiptPromo] = useState<PromoCodeRow | null>(null);
  const [error, setError] = useState("");
  // Rules stop once staff removed what a rule gave, until the checkout opens again.
  const rules = useRef({ stopped: false, lastRule: null as string | null });
  const presets = useMemo(() => normalizePromoPresets(settingValue(settings, "promo_checkout_presets")), [settings]);
  const ruleList = useMemo(() => normalizePromoRules(settingValue(settings, "promo_auto_rules")), [settings]);
  const defaultPosition = settingValue(settings, "receipt_promo_default_position");

  const reload = useCallback(() => {
    if (!shopId) return setCodes([]);
    void loadPromoCodes(shopId).then(setCodes, () => setCodes([]));
  }, [shopId]);
  useEffect(reload, [reload]);

  const check = (text: string) => validatePromoCode(text, basket, orderDiscount, codes, itemsById);

  // A code taken off this sale is checked again whenever the basket or the order discount changes: a
  // code whose minimum or products the basket no longer meets comes off, with the reason.
  const orderType = orderDiscount?.type ?? null;
  const orderValue = orderDiscount?.value ?? 0;
  useEffect(() => {
    if (!applied) return;
    const known = codes.some((c) => c.id === applied.id) ? codes : [...codes, applied];
    const again = validatePromoCode(applied.code, basket, { type: orderType, value: orderValue }, known, itemsById);
    if (again.promo) return;
    setApplied(null);
    setError(again.error);
    showToast(`Promo ${applied.code} removed: ${again.error}`, "error", 6000);
    // Only a change of the basket or the discount asks again; the code itself was checked when applied.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [basket, orderType, orderValue]);

  // A code applied here is asked about at the back-end too: used up at another till, it comes off again.
  const confirmOnBackend = (promo: PromoCodeRow) => {
    void promoUsedUpOnBackend(promo).then((refusal) => {
      if (!refusal) return;
      setApplied((current) => (current?.id === promo.id ? null : current));
      setError(refusal);
      showToast(`Promo ${promo.code} removed: ${refusal}`, "error", 6000);
      reload();
    });
  };

  const applyTyped = (text: string): boolean => {
    const result = check(text);
    setError(result.error);
    setApplied(result.promo);
    if (result.promo) confirmOnBackend(result.promo);
    return !!result.promo;
  };

  const applyScanned = (scan: string) => {
    const code = extractPromoCode(scan);
    if (!code) return showToast("No promo code found on that scan.", "error");
    const result = check(code);
    if (!result.promo) return showToast(result.error, "error");
    setApplied(result.promo);
    setError("");
    showToast(`Promo applied: ${result.promo.code}`, "info", 3000);
    confirmOnBackend(result.promo);
  };

  const takeScan = (scan: string): boolean => {
    if (!isPromoCodeScan(scan, codes)) return false;
    applyScanned(scan);
    return true;
  };

  const remove = () => {
    if (applied && rules.current.lastRule) rules.current.stopped = true;
    setApplied(null);
  };

  const choosePreset = async (preset: PromoPreset) => {
    if (!shopId) return;
    try {
      const row = await createPresetPromo(preset, shopId, symbol, defaultPosition);
      if (!row) return showToast("Failed to create promo code.", "error");
      setReceiptPromo(row);
      showToast(`Promo ${row.code} ready — will print on receipt when you complete the sale`, "info", 5000);
    } catch {
      showToast("Failed to create promo code.", "error");
    }
  };

  const createCustom = async (input: CustomPromoInput): Promise<boolean> => {
    if (!shopId) return false;
    try {
      const row = await createCustomPromo(input, shopId, settingValue<string>(settings, "receipt_promo_default_message"));
      if (!row) throw new Error("no row");
      setReceiptPromo(row);
      return true;
    } catch {
      showToast("Failed to create promo code.", "error");
      return false;
    }
  };

  const removeReceiptPromo = () => {
    rules.current.stopped = true;
    setReceiptPromo(null);
  };

  const opened = () => {
    rules.current = { stopped: false, lastRule: null };
    setReceiptPromo(null);
    reload();
  };

  const reset = () => {
    setApplied(null);
    setReceiptPromo(null);
    setError("");
  };

  /** Called while the checkout is open whenever the basket or the promos change. */
  const fireRules = () => {
    if (!shopId || applied || receiptPromo || rules.current.stopped) return;
    const rule = matchPromoRule(basket, ruleList, itemsById);
    if (!rule || rule.id === rules.current.lastRule) return;
    rules.current.lastRule = rule.id;
    void createPromoCodeLocal(promoRowFromRule(rule, shopId, generatePromoCode(), defaultPosition)).then(
      (row) => {
        if (!row) return;
        if (rule.effect === "basket_discount") {
          setReceiptPromo(null);
          setApplied(row);
        } else setReceiptPromo(row);
      },
      (err) => console.warn("[POS] Promo rule code failed:", err),
    );
  };

  return {
    defaultPosition: resolvePromoPosition(null, defaultPosition),
    defaultMessage: String(settingValue(settings, "receipt_promo_default_message") ?? ""),
    applied,
    receiptPromo,
    presets,
    error,
    applyTyped,
    takeScan,
    applyScanned,
    remove,
    choosePreset,
    removeReceiptPromo,
    createCustom,
    opened,
    reset,
    fireRules,
  };
}
