// A benchmark's figures at each size of a run, printed at the end as curves: each figure at every
// size, with how much it grew from the size before against how much the rows grew. A step that
// grows faster than its rows is marked "faster than linear".
//   const curve = growthCurves();
//   curve.add("repairs: keystroke to painted, median ms", 5000, 9.7);
//   …
//   curve.print();
const fmt = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));

export function growthCurves(unit = "rows") {
  const figures = new Map();
  return {
    add(name, size, value) {
      if (!Number.isFinite(value)) return;
      if (!figures.has(name)) figures.set(name, new Map());
      figures.get(name).set(size, value);
    },
    print(log = console.log) {
      const lines = [];
      for (const [name, bySize] of figures) {
        const sizes = [...bySize.keys()].sort((a, b) => a - b);
        if (sizes.length < 2) continue;
        const steps = sizes.map((size, i) => {
          const v = bySize.get(size);
          if (i === 0) return `${size.toLocaleString("en-GB")} ${fmt(v)}`;
          const before = bySize.get(sizes[i - 1]);
          const grew = before > 0 ? v / before : Infinity;
          const rows = size / sizes[i - 1];
          // Within a tenth of the rows' growth counts as linear: single runs spread more than that.
          const note = grew > rows * 1.1 ? ", faster than linear" : "";
          return `${size.toLocaleString("en-GB")} ${fmt(v)} (×${grew.toFixed(2)} for ×${rows.toFixed(1)} ${unit}${note})`;
        });
        lines.push(`curve: ${name}: ${steps.join(" → ")}`);
      }
      for (const line of lines) log(line);
    },
  };
}
