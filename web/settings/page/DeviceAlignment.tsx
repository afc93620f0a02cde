// "This device — receipt alignment": the horizontal shift of receipts printed on this computer,
// saved per device at every move and followed when it changes elsewhere.
import { useEffect, useId, useState } from "react";
import { DEVICE_RECEIPT_PRINT_EVENT, getDeviceReceiptPrintPrefsSync, saveDeviceReceiptPrintPrefs } from "../../print/devicePrintPrefs";
import { Section } from "./fields";

export const SAVED_NOTE_MS = 2000;

function shiftLabel(dots: number): string {
  const side = dots < 0 ? "left" : dots > 0 ? "right" : "centred";
  return `Shift: ${dots > 0 ? "+" : ""}${dots} dots (${side})`;
}

export function DeviceAlignmentPanel() {
  const id = useId();
  const [shift, setShift] = useState(() => getDeviceReceiptPrintPrefsSync().horizontal_shift_dots);
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    const follow = () => setShift(getDeviceReceiptPrintPrefsSync().horizontal_shift_dots);
    window.addEventListener(DEVICE_RECEIPT_PRINT_EVENT, follow);
    return () => window.removeEventListener(DEVICE_RECEIPT_PRINT_EVENT, follow);
  }, []);
  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), SAVED_NOTE_MS);
    return () => clearTimeout(timer);
  }, [saved]);
  const save = (dots: number) => {
    setShift(saveDeviceReceiptPrintPrefs({ horizontal_shift_dots: dots }).horizontal_shift_dots);
    setSaved(true);
  };
  return (
    <Section id="settings-doc-alignment" title="This device — receipt alignment">
      <p>Moves receipts printed on this computer left or right when the paper sits off-centre.</p>
      <label htmlFor={id}>{shiftLabel(shift)}</label>
      <input id={id} type="range" min={-20} max={20} step={1} value={shift} onChange={(e) => save(Number(e.target.value))} />
      <button type="button" onClick={() => save(0)}>
        Reset
      </button>
      {saved && <small role="status">Saved for this device.</small>}
    </Section>
  );
}
