import type { ReceiptData } from "./receiptTypes";

export interface RenderReceiptOptions {
  applyThermalSideNudge?: boolean;
}

export async function renderReceiptToPngBase64(_data: ReceiptData, _options: RenderReceiptOptions = {}): Promise<string> {
  throw new Error("Receipt raster rendering requires a browser DOM");
}
