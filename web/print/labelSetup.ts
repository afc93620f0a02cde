/**
 * The label printer actions of Settings → Hardware: loading the stored preset, choosing a preset or
 * roll width, pairing the DeTong over USB, the test label and the gap feed. Each answers with a
 * message for the page and never throws; connects and test labels hold off the screen lock.
 */
import { errorText } from "../bridge/bridgeTypes";
import { fail, ok, type Result } from "../shared/result";
import { beginAppBusy, endAppBusy } from "../shared/appBusy";
import { calibrateLabelPrinter, disconnectLabelUsbPrinter, findLabelUsbDevice, printLabel, requestLabelUsbPrinter } from "./labelPrinter";
import {
  DEFAULT_LABEL_PRESET,
  LABEL_PROFILES,
  dp30pAutoLabelSize,
  getPreferredLabelSize,
  getStoredLabelProfile,
  isDp30pAutoSize,
  setDp30pRollWidthMm,
  setPreferredLabelSize,
  storeLabelProfile,
  type LabelLanguage,
  type LabelProfile,
} from "./labelSizes";

export interface LabelPanelValues {
  presetId: string;
  widthMm: number;
  heightMm: number;
  dpi: number;
  baudRate: number;
  language: LabelLanguage;
}

const CONNECT_BUSY_MS = 180_000;
const TEST_LABEL_BUSY_MS = 120_000;

const profileById = (id: string) => LABEL_PROFILES.find((p) => p.id === id);

const valuesOf = (p: LabelProfile): LabelPanelValues => ({
  presetId: p.id,
  widthMm: p.widthMm,
  heightMm: p.heightMm,
  dpi: p.dpi,
  baudRate: p.baudRate,
  language: p.language,
});

/**
 * The panel's values when the page opens: the stored profile (a DP30P or ESC/POS profile is
 * rewritten at 300 dpi), else the preset of the preferred label size.
 */
export function loadLabelPanelValues(): LabelPanelValues {
  const stored = getStoredLabelProfile();
  if (stored) {
    if ((stored.id.startsWith("dp30p-") || stored.language === "escpos") && stored.dpi !== 300) {
      storeLabelProfile({ ...stored, dpi: 300 });
      return valuesOf({ ...stored, dpi: 300 });
    }
    return valuesOf(stored);
  }
  const preferred = getPreferredLabelSize();
  const id = preferred.key === "auto" ? "dp30p-auto" : `dp30p-${preferred.key}`;
  const preset = profileById(id) ?? profileById(DEFAULT_LABEL_PRESET)!;
  return valuesOf(preset);
}

/**
 * A stored pairing that the native side lists now keeps the panel connected; one it does not list
 * is cleared. When the list cannot be read the pairing is kept, and the panel shows it unconnected.
 */
export async function restoreLabelConnection(): Promise<string | null> {
  const { device, listed } = await findLabelUsbDevice();
  if (!device && listed) disconnectLabelUsbPrinter();
  return device?.name ?? null;
}

/** Choosing a preset takes its size, dpi, baud rate and language and remembers its size as preferred. */
export function choosePreset(id: string, current: LabelPanelValues): LabelPanelValues {
  const preset = profileById(id);
  if (!preset) return current;
  if (id === "custom") return { ...current, presetId: id, dpi: preset.dpi, baudRate: preset.baudRate, language: preset.language };
  if (isDp30pAutoSize(id)) {
    const auto = dp30pAutoLabelSize();
    setPreferredLabelSize({ ...auto, autoHeight: true });
    return { ...valuesOf(preset), widthMm: auto.widthMm, heightMm: auto.heightMm };
  }
  const key = id.startsWith("dp30p-") ? id.slice("dp30p-".length) : "custom";
  setPreferredLabelSize({ key, widthMm: preset.widthMm, heightMm: preset.heightMm, autoHeight: false });
  return valuesOf(preset);
}

export function chooseRollWidth(mm: number, current: LabelPanelValues): LabelPanelValues {
  setDp30pRollWidthMm(mm);
  const auto = dp30pAutoLabelSize(mm);
  setPreferredLabelSize({ ...auto, autoHeight: true });
  return { ...current, widthMm: auto.widthMm, heightMm: auto.heightMm };
}

/** The profile the panel's values describe; "custom" is never stored as the label profile. */
function profileOfValues(v: LabelPanelValues): LabelProfile | null {
  const preset = profileById(v.presetId);
  if (!preset || v.presetId === "custom") return null;
  return preset;
}

async function withBusy<T>(ms: number, work: () => Promise<T>): Promise<T> {
  beginAppBusy(ms);
  try {
    return await work();
  } finally {
    endAppBusy();
  }
}

export async function connectLabelUsb(v: LabelPanelValues, connected: boolean): Promise<Result<{ name: string; message: string }>> {
  if (connected) return fail("Already connected. Tap Disconnect first to switch to USB.");
  return withBusy(CONNECT_BUSY_MS, async () => {
    try {
      const preset = profileOfValues(v);
      if (preset) storeLabelProfile(preset);
      const { name, info } = await requestLabelUsbPrinter();
      return ok({ name, message: `Connected via USB: ${info.productName}` });
    } catch (err) {
      return fail(errorText(err) || "USB label printer connection failed");
    }
  });
}

export function disconnectLabel(): void {
  disconnectLabelUsbPrinter();
}

export async function printTestLabel(
  v: LabelPanelValues,
  currencyCode: string | undefined,
  shopId?: string | null,
): Promise<Result<string>> {
  return withBusy(TEST_LABEL_BUSY_MS, async () => {
    try {
      const auto = isDp30pAutoSize(v.presetId);
      const preset = profileById(v.presetId);
      const size =
        v.presetId === "custom"
          ? { widthMm: v.widthMm, heightMm: v.heightMm }
          : auto
            ? dp30pAutoLabelSize()
            : { widthMm: preset?.widthMm ?? 50, heightMm: preset?.heightMm ?? 80 };
      const profile: LabelProfile =
        preset && v.presetId !== "custom"
          ? { ...preset, widthMm: size.widthMm, heightMm: size.heightMm, dpi: preset.dpi || 300 }
          : {
              id: "custom",
              name: "Custom Size",
              language: v.language,
              widthMm: size.widthMm,
              heightMm: size.heightMm,
              dpi: v.dpi,
              baudRate: v.baudRate,
            };
      if (v.presetId !== "custom") storeLabelProfile(profile);
      setPreferredLabelSize({
        key: auto ? "auto" : v.presetId.startsWith("dp30p-") ? v.presetId.slice("dp30p-".length) : "custom",
        widthMm: size.widthMm,
        heightMm: size.heightMm,
        autoHeight: auto || profile.language === "escpos",
      });
      if (profile.language !== "escpos") return fail("Label printer not connected");
      const price = new Intl.NumberFormat("en-GB", { style: "currency", currency: currencyCode || "GBP" }).format(9.99);
      await printLabel({ barcodeData: "TEST123456", productName: "Test Label", price, sku: "TEST-SKU", showText: true, copies: 1, shopId });
      return ok("Test label sent successfully");
    } catch (err) {
      return fail(errorText(err) || "Test print failed");
    }
  });
}

export async function calibrate(v: LabelPanelValues): Promise<Result<string>> {
  try {
    await calibrateLabelPrinter(profileById(v.presetId) ?? null);
    return ok("Calibration command sent");
  } catch (err) {
    return fail(errorText(err) || "Calibration failed");
  }
}
