// The parts of a split payment: a method and an amount each, two to four of
// them, kept summing to the amount due; an amount that is not money yet holds
// the payment back until it is mended.
import { useEffect, useState } from "react";
import { readMoneyText } from "../shared/money";
import {
  SPLIT_LABELS,
  SPLIT_METHODS,
  addSplitLine,
  editSplitAmount,
  removeSplitLine,
  sumSplitLines,
  type SplitLine,
  type SplitMethod,
} from "./basket";
import { MoneyInput } from "../shared/MoneyInput";

export function SplitEditor(props: {
  lines: SplitLine[];
  due: number;
  money: (n: number) => string;
  onChange: (l: SplitLine[]) => void;
  valid: boolean;
  /** False while an amount's text is not money: the sale waits until it is mended. */
  onTextOk: (ok: boolean) => void;
}) {
  const { lines, due, onTextOk } = props;
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const textOk = Object.values(drafts).every((t) => readMoneyText(t).ok);
  useEffect(() => onTextOk(textOk), [textOk, onTextOk]);
  useEffect(() => () => onTextOk(true), [onTextOk]);
  return (
    <div className="till-split" data-testid="till-split">
      {lines.map((l, i) => (
        <div key={l.id} className="till-split-line">
          <select
            value={l.method}
            onChange={(e) => props.onChange(lines.map((x, j) => (j === i ? { ...x, method: e.target.value as SplitMethod } : x)))}
          >
            {SPLIT_METHODS.map((m) => (
              <option key={m} value={m}>
                {SPLIT_LABELS[m]}
              </option>
            ))}
          </select>
          <MoneyInput
            testId={`till-split-${i}`}
            text={drafts[l.id] ?? l.amount.toFixed(2)}
            onText={(text) => {
              setDrafts((d) => ({ ...d, [l.id]: text }));
              const read = readMoneyText(text);
              if (read.ok) props.onChange(editSplitAmount(lines, i, read.value ?? 0, due));
            }}
            onBlur={() =>
              setDrafts((d) => {
                if (!readMoneyText(d[l.id] ?? "").ok) return d;
                const next = { ...d };
                delete next[l.id];
                return next;
              })
            }
          />
          {lines.length > 2 && (
            <button type="button" aria-label="Remove split line" onClick={() => props.onChange(removeSplitLine(lines, i, due))}>
              ✕
            </button>
          )}
        </div>
      ))}
      {lines.length < 4 && (
        <button type="button" onClick={() => props.onChange(addSplitLine(lines))}>
          Add payment
        </button>
      )}
      <div className={props.valid ? "" : "till-warn"}>
        {props.money(sumSplitLines(lines))} of {props.money(due)}
      </div>
    </div>
  );
}
