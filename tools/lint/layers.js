// The layer rule: the top folders of a source tree stand in a stack, and a module may import
// from its own folder or a folder of a level below it, never from one above and never from
// another folder of its own level, so no two folders import each other and no import circles.
// Every relative import, re-export and literal dynamic import is resolved against the
// importing file, so the rule sees the folder an import really reaches, whatever its depth.
import path from "node:path";

/** @type {import("eslint").Rule.RuleModule} */
const stack = {
  meta: {
    type: "problem",
    docs: { description: "Forbid imports from a folder higher in the stack than the importing one, or beside it" },
    schema: [
      {
        type: "object",
        properties: {
          root: { type: "string" },
          levels: { type: "array", items: { type: "array", items: { type: "string" } } },
          otherLevel: { type: "integer" },
          otherName: { type: "string" },
          outside: { type: "array", items: { type: "string" } },
        },
        required: ["root", "levels", "otherLevel"],
        additionalProperties: false,
      },
    ],
    messages: {
      upward:
        "'{{from}}' may not import from '{{to}}': the folders stack {{stack}}, and an import never runs upward. Move the shared piece down, or pass it in from above.",
      sideways:
        "'{{from}}' may not import from '{{to}}': they stand on the same level of the stack {{stack}}, and folders of one level never import each other. Move the shared piece down, or give the importing folder a level above the other.",
    },
  },
  create(context) {
    const { root, levels, otherLevel, otherName = "the other folders", outside = [] } = context.options[0];
    const levelOf = (folder) => {
      const i = levels.findIndex((names) => names.includes(folder));
      return i < 0 ? otherLevel : i;
    };
    const folderOf = (file) => {
      const rel = path.relative(root, file);
      if (rel.startsWith("..") || path.isAbsolute(rel)) return null;
      const parts = rel.split(path.sep);
      // Files at the top of the tree (configs, test set-up) and the tooling folders belong to no level.
      return parts.length > 1 && !outside.includes(parts[0]) ? parts[0] : null;
    };
    const from = folderOf(context.filename);
    if (from === null) return {};
    const own = levelOf(from);
    const order = [];
    for (let i = 0; i < Math.max(levels.length, otherLevel + 1); i++) {
      const named = levels[i]?.length ? levels[i].join(", ") : "";
      // The level of the unnamed folders may name some of its folders too: "records and the other page areas".
      order.push(i === otherLevel ? (named ? `${named} and ${otherName}` : otherName) : named);
    }
    const check = (source) => {
      if (!source || source.type !== "Literal" || typeof source.value !== "string" || !source.value.startsWith(".")) return;
      const to = folderOf(path.resolve(path.dirname(context.filename), source.value));
      if (to === null || to === from) return;
      const level = levelOf(to);
      if (level < own) return;
      context.report({ node: source, messageId: level > own ? "upward" : "sideways", data: { from, to, stack: order.join(" < ") } });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export const layersPlugin = { meta: { name: "halvorine-layers" }, rules: { stack } };
