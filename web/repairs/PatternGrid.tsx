// The 9-dot unlock pattern of a device: dots tapped or dragged across in order
// give the pattern as its dot numbers joined by "-" ("1-2-3-6").
import { useRef, useState } from "react";
import { describePattern } from "./repairRecord";

const DOTS = [1, 2, 3, 4, 5, 6, 7, 8, 9];
const SIZE = 180;
const STEP = SIZE / 3;
const centre = (dot: number) => ({ x: ((dot - 1) % 3) * STEP + STEP / 2, y: Math.floor((dot - 1) / 3) * STEP + STEP / 2 });

/** The pattern with one more dot; a dot already in it is not taken twice. */
export function addPatternDot(pattern: string, dot: number): string {
  const dots = pattern.split("-").filter(Boolean);
  if (dot < 1 || dot > 9 || dots.includes(String(dot))) return pattern;
  return [...dots, String(dot)].join("-");
}

function dotAt(svg: SVGSVGElement, clientX: number, clientY: number): number | null {
  const box = svg.getBoundingClientRect();
  const x = ((clientX - box.left) / box.width) * SIZE;
  const y = ((clientY - box.top) / box.height) * SIZE;
  for (const dot of DOTS) {
    const c = centre(dot);
    if (Math.hypot(c.x - x, c.y - y) <= STEP * 0.35) return dot;
  }
  return null;
}

export function PatternGrid({ value, onChange }: { value: string; onChange: (pattern: string) => void }) {
  const svg = useRef<SVGSVGElement>(null);
  const [drawing, setDrawing] = useState(false);
  const live = useRef(value);
  live.current = value;
  const dots = value.split("-").filter(Boolean).map(Number);
  const touch = (clientX: number, clientY: number) => {
    const dot = svg.current ? dotAt(svg.current, clientX, clientY) : null;
    if (dot === null) return;
    const next = addPatternDot(live.current, dot);
    if (next !== live.current) {
      live.current = next;
      onChange(next);
    }
  };
  return (
    <div className="pattern-grid">
      <svg
        ref={svg}
        viewBox={`0 0 ${SIZE} ${SIZE}`}
        width={SIZE}
        height={SIZE}
        role="group"
        aria-label="Pattern grid"
        style={{ touchAction: "none" }}
        onPointerDown={(e) => {
          setDrawing(true);
          (e.target as Element).setPointerCapture?.(e.pointerId);
          touch(e.clientX, e.clientY);
        }}
        onPointerMove={(e) => drawing && touch(e.clientX, e.clientY)}
        onPointerUp={() => setDrawing(false)}
        onPointerCancel={() => setDrawing(false)}
      >
        {dots.slice(1).map((d, i) => {
          const a = centre(dots[i]);
          const b = centre(d);
          return (
            <line key={`${dots[i]}-${d}`} x1={a.x} y1={a.y} x2={b.x} y2={b.y} stroke="#2563eb" strokeWidth={5} strokeLinecap="round" />
          );
        })}
        {DOTS.map((dot) => {
          const c = centre(dot);
          const order = dots.indexOf(dot);
          return (
            <g key={dot}>
              <circle cx={c.x} cy={c.y} r={14} fill={order >= 0 ? "#2563eb" : "#cbd5e1"} data-dot={dot} />
              {order >= 0 && (
                <text x={c.x} y={c.y + 5} textAnchor="middle" fontSize={13} fill="#fff">
                  {order + 1}
                </text>
              )}
            </g>
          );
        })}
      </svg>
      <div className="pattern-grid-foot">
        <span aria-live="polite">{dots.length ? describePattern(value) : "Draw the pattern across the dots"}</span>
        <button type="button" disabled={!dots.length} onClick={() => onChange("")}>
          Clear pattern
        </button>
      </div>
    </div>
  );
}
