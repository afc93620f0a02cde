// Circles of modules: files that import each other, directly or round a longer ring, inside one
// folder as much as across folders (the layer rule sees only the folders). dependency-cruiser reads
// the imports, re-exports and dynamic imports of every file; type-only imports count too, because a
// type two modules share belongs in a module below both, just as a value does, and a ring that is
// only a ring of types still ties the files together for whoever reads or moves them.
import { cruise } from "dependency-cruiser";

/** Turns a ring round so that it starts at its smallest name, so each ring is listed once. */
function canonical(ring) {
  let start = 0;
  for (let i = 1; i < ring.length; i++) if (ring[i] < ring[start]) start = i;
  return [...ring.slice(start), ...ring.slice(0, start)];
}

/**
 * The circles of modules among the files below `folders` (relative to `root`), each as the files
 * in import order, the first named again at the end ("a.ts → b.ts → a.ts"). Each edge that lies on a
 * circle gives the shortest circle through it, so every file of a tangle shows up in some circle.
 */
export async function moduleCycles(root, folders) {
  const { output } = await cruise(
    folders,
    {
      baseDir: root,
      includeOnly: `^(${folders.map((f) => f.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|")})/`,
      exclude: { path: "(^|/)(node_modules|dist)/" },
      // Type-only imports vanish from compiled code; reading the source before compiling keeps them.
      tsPreCompilationDeps: true,
      validate: true,
      ruleSet: { forbidden: [{ name: "no-circular", severity: "error", from: {}, to: { circular: true } }] },
    },
    { extensions: [".ts", ".tsx", ".js", ".mjs"] },
  );
  const rings = new Map();
  for (const violation of output.summary.violations) {
    if (violation.rule.name !== "no-circular") continue;
    // The cycle runs from the importing file's import back to the importing file.
    const ring = canonical([violation.from, ...violation.cycle.map((step) => step.name).slice(0, -1)]);
    rings.set(ring.join("\n"), [...ring, ring[0]]);
  }
  return [...rings.values()].sort((a, b) => a.join("\n").localeCompare(b.join("\n")));
}
