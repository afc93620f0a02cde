/**
 * The canvas painters in a worker: the receipt is painted on an offscreen canvas, so that a long
 * receipt never holds up the page. Answers each request with the PNG or the failure's message.
 */
import { renderTemplateReceiptToPngBase64, type CanvasRenderEnv } from "./receiptCanvas";
import type { ReceiptData } from "./receiptTypes";

export interface RenderRequest {
  id: number;
  data: ReceiptData;
  env: CanvasRenderEnv;
}

export type RenderAnswer = { id: number; png: string } | { id: number; error: string };

const scope = self as {
  onmessage: ((event: MessageEvent<RenderRequest>) => void) | null;
  postMessage(answer: RenderAnswer): void;
};

scope.onmessage = (event) => {
  const { id, data, env } = event.data;
  renderTemplateReceiptToPngBase64(data, env).then(
    (png) => scope.postMessage({ id, png }),
    (err: unknown) => scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) }),
  );
};
