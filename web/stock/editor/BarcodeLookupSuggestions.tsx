// Product suggestions for the barcode being entered, looked up once it stops changing.
import { useEffect, useRef, useState } from "react";
import { lookupBarcode, type BarcodeLookupResult, type BarcodeSuggestion } from "./productLookup";

const LOOKUP_DELAY_MS = 350;

export interface BarcodeLookupSuggestionsProps {
  barcode: string;
  /** Look up by itself when the barcode settles. */
  auto: boolean;
  onUse: (s: BarcodeSuggestion) => void;
  onUseName: (s: BarcodeSuggestion) => void;
  onUseImage: (s: BarcodeSuggestion) => void;
  onResult?: (result: BarcodeLookupResult) => void;
}

export function BarcodeLookupSuggestions(props: BarcodeLookupSuggestionsProps) {
  const [result, setResult] = useState<BarcodeLookupResult | null>(null);
  const [searching, setSearching] = useState(false);
  const [separately, setSeparately] = useState(false);
  const [force, setForce] = useState(0);
  const current = useRef(props.barcode);
  const onResult = useRef(props.onResult);
  onResult.current = props.onResult;
  const digits = props.barcode.replace(/\D/g, "");
  current.current = digits;
  const hasSuggestionsFor = result && result.barcode === digits && result.suggestions.length > 0 ? digits : null;
  const found = useRef(hasSuggestionsFor);
  found.current = hasSuggestionsFor;

  const lastForce = useRef(0);
  useEffect(() => {
    const forcing = lastForce.current !== force;
    lastForce.current = force;
    // A lookup that found suggestions is not repeated for the same barcode unless refreshed.
    if (!forcing && (!props.auto || found.current)) return;
    if (!digits) {
      setResult(null);
      return;
    }
    const controller = new AbortController();
    const timer = setTimeout(
      () => {
        setSearching(true);
        lookupBarcode(digits, controller.signal)
          .then((r) => {
            if (current.current !== digits) return;
            setResult(r);
            onResult.current?.(r);
          })
          .catch(() => undefined)
          .finally(() => {
            if (!controller.signal.aborted) setSearching(false);
          });
      },
      forcing ? 0 : LOOKUP_DELAY_MS,
    );
    return () => {
      clearTimeout(timer);
      controller.abort();
      setSearching(false);
    };
  }, [digits, props.auto, force]);

  const shown = result && result.barcode === digits ? result : null;
  return (
    <div className="editor-suggestions" aria-live="polite">
      <div className="editor-row">
        {searching && <span className="editor-hint">Searching UPC databases &amp; the web…</span>}
        {!searching && shown?.message && <span className="editor-hint">{shown.message}</span>}
        {digits && (
          <button type="button" onClick={() => setForce((n) => n + 1)}>
            Refresh
          </button>
        )}
        {shown && shown.suggestions.length > 0 && (
          <label className="editor-inline">
            <input type="checkbox" checked={separately} onChange={(e) => setSeparately(e.target.checked)} /> Pick name &amp; image
            separately
          </label>
        )}
      </div>
      {shown && shown.suggestions.length > 0 && (
        <ul className="editor-suggestion-list">
          {shown.suggestions.map((s) => (
            <li key={s.id} className="editor-suggestion">
              {s.imageUrl && <img src={s.imageUrl} alt="" width={48} height={48} />}
              <span>
                <strong>{s.title}</strong>
                {s.brand && <span className="editor-hint"> {s.brand}</span>}
                {s.priceHint !== null && s.priceHint > 0 && <span className="editor-hint"> · {s.priceHint.toFixed(2)}</span>}
              </span>
              {separately ? (
                <>
                  <button type="button" onClick={() => props.onUseName(s)}>
                    Use name
                  </button>
                  {s.imageUrl && (
                    <button type="button" onClick={() => props.onUseImage(s)}>
                      Use image
                    </button>
                  )}
                </>
              ) : (
                <button type="button" onClick={() => props.onUse(s)}>
                  Use
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
