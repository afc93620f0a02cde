// Exports that no other file uses. Each module of web/ and backend/src/ is read with the TypeScript
// parser (no type checking, so it takes a second or two), and every import in web/, backend/ and
// tests/ marks the names it takes from the module it points at. What a module exports and nobody
// imports is either used only in its own file (the export goes) or not used at all (the code goes).
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import ts from "typescript";

const SOURCE = /\.(ts|tsx|js|mjs)$/;
const SKIP_DIRS = new Set(["node_modules", "dist", ".git"]);
// Whatever imports the whole module (a namespace, a dynamic import, a type query of it).
const ALL = "*";

function walk(dir, out) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!SKIP_DIRS.has(entry.name)) walk(join(dir, entry.name), out);
    } else if (SOURCE.test(entry.name) && !entry.name.endsWith(".d.ts")) out.push(join(dir, entry.name));
  }
  return out;
}

function isFile(path) {
  return existsSync(path) && statSync(path).isFile();
}

/** The file a relative specifier names, or undefined for a package or a file that is not code. */
function resolveSpecifier(from, specifier) {
  if (!specifier.startsWith("./") && !specifier.startsWith("../")) return undefined;
  const base = resolve(dirname(from), specifier);
  // The back-end writes "./x.ts"; the web app writes "./x"; ESM code may write "./x.js" for x.ts.
  const candidates = [
    base,
    ...[".ts", ".tsx", ".js", ".mjs"].map((ext) => base + ext),
    base.replace(/\.js$/, ".ts"),
    ...["index.ts", "index.tsx", "index.js"].map((name) => join(base, name)),
  ];
  return candidates.find((path) => SOURCE.test(path) && isFile(path));
}

function hasModifier(node, kind) {
  return ts.canHaveModifiers(node) && (ts.getModifiers(node) ?? []).some((m) => m.kind === kind);
}

function bindingNames(name, out) {
  if (ts.isIdentifier(name)) out.push(name.text);
  else for (const element of name.elements) if (!ts.isOmittedExpression(element)) bindingNames(element.name, out);
  return out;
}

/** What one file exports (name → line) and takes from others. */
function readModule(path) {
  const text = readFileSync(path, "utf8");
  const kind = path.endsWith(".tsx") ? ts.ScriptKind.TSX : path.endsWith(".ts") ? ts.ScriptKind.TS : ts.ScriptKind.JS;
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, kind);
  const exports = new Map();
  const forwards = []; // `export * from` targets: their names are this module's names too
  const uses = []; // [target file, name]
  const namespaces = []; // [specifier, local name] of `import * as`
  const exportedDeclarations = [];
  const lineOf = (node) => source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
  const use = (specifier, name) => {
    const target = resolveSpecifier(path, specifier);
    if (target) uses.push([target, name]);
  };

  for (const statement of source.statements) {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const spec = statement.moduleSpecifier.text;
      const clause = statement.importClause;
      if (!clause) continue;
      if (clause.name) use(spec, "default");
      const bindings = clause.namedBindings;
      if (bindings && ts.isNamespaceImport(bindings)) namespaces.push([spec, bindings.name.text]);
      else if (bindings) for (const el of bindings.elements) use(spec, (el.propertyName ?? el.name).text);
    } else if (ts.isExportDeclaration(statement)) {
      const spec = statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier) ? statement.moduleSpecifier.text : undefined;
      const clause = statement.exportClause;
      if (!clause) {
        const target = spec && resolveSpecifier(path, spec);
        if (target) forwards.push(target);
      } else if (ts.isNamespaceExport(clause)) {
        exports.set(clause.name.text, lineOf(statement));
        if (spec) use(spec, ALL);
      } else {
        for (const el of clause.elements) {
          exports.set(el.name.text, lineOf(el));
          if (spec) use(spec, (el.propertyName ?? el.name).text);
        }
      }
    } else if (ts.isExportAssignment(statement)) {
      exports.set("default", lineOf(statement));
    } else if (hasModifier(statement, ts.SyntaxKind.ExportKeyword)) {
      const line = lineOf(statement);
      exportedDeclarations.push(statement);
      if (hasModifier(statement, ts.SyntaxKind.DefaultKeyword)) exports.set("default", line);
      else if (ts.isVariableStatement(statement)) {
        for (const decl of statement.declarationList.declarations) for (const name of bindingNames(decl.name, [])) exports.set(name, line);
      } else if (statement.name && ts.isIdentifier(statement.name)) exports.set(statement.name.text, line);
    }
  }

  // Anywhere in the file: import("./x") and typeof import("./x"), vi.importActual("./x") and the like.
  const visit = (node) => {
    if (isGlobCall(node)) {
      // The frame loads each page file it globs by the export named as the file.
      for (const file of globFiles(path, node.arguments[0].text)) {
        const name = file.slice(file.lastIndexOf(sep) + 1).replace(SOURCE, "");
        uses.push([file, name], [file, "default"]);
      }
    } else if (ts.isCallExpression(node) && node.arguments.length > 0 && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression;
      const dynamic = callee.kind === ts.SyntaxKind.ImportKeyword;
      const actual = ts.isPropertyAccessExpression(callee) && /^import(Actual|Mock)$/.test(callee.name.text);
      if (dynamic) for (const name of dynamicImportNames(node)) use(node.arguments[0].text, name);
      else if (actual) use(node.arguments[0].text, ALL);
    } else if (ts.isImportTypeNode(node) && node.qualifier && ts.isLiteralTypeNode(node.argument)) {
      // import("./x").Name takes Name; a bare typeof import("./x") (a mock's copy of the real module) takes none.
      if (ts.isStringLiteral(node.argument.literal)) use(node.argument.literal.text, leftmost(node.qualifier).text);
    } else if (ts.isStringLiteral(node) && /^\.\.?\/.*\.(ts|tsx)$/.test(node.text) && !ts.isModuleDeclaration(node.parent)) {
      // A file named by its path in a string (a test runner's set-up file in a config) is used whole.
      if (!ts.isImportDeclaration(node.parent) && !ts.isExportDeclaration(node.parent)) use(node.text, ALL);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  for (const [spec, local] of namespaces) for (const name of namespaceMembers(source, local)) use(spec, name);
  return { exports, forwards, uses, shapes: shapeTypes(exportedDeclarations, exports) };
}

/**
 * Exported types that another export of the file names in its own declaration (a parameter's or
 * an answer's type): they are part of that export's shape, kept for callers to name.
 */
function shapeTypes(declarations, exports) {
  const names = new Set();
  for (const declaration of declarations) {
    const own = declaration.name && ts.isIdentifier(declaration.name) ? declaration.name.text : undefined;
    const visit = (node) => {
      if (ts.isTypeReferenceNode(node) || ts.isExpressionWithTypeArguments(node)) {
        const name = ts.isTypeReferenceNode(node) ? node.typeName : node.expression;
        const first = ts.isIdentifier(name) ? name : ts.isQualifiedName(name) ? leftmost(name) : undefined;
        if (first && first.text !== own && exports.has(first.text)) names.add(first.text);
      } else if (ts.isTypeQueryNode(node) && ts.isIdentifier(node.exprName) && exports.has(node.exprName.text)) {
        if (node.exprName.text !== own) names.add(node.exprName.text);
      }
      // A function's body is its own business; only its signature is its shape.
      if (ts.isBlock(node) && ts.isFunctionLike(node.parent)) return;
      ts.forEachChild(node, visit);
    };
    visit(declaration);
  }
  return names;
}

/**
 * The members a file reads from a namespace import: ns.name, ns["name"] and vi.spyOn(ns, "name");
 * any other use of the namespace (passed on, spread) takes everything.
 */
function namespaceMembers(source, local) {
  const names = new Set();
  const visit = (node) => {
    if (ts.isIdentifier(node) && node.text === local && !ts.isNamespaceImport(node.parent)) {
      const parent = node.parent;
      if (ts.isPropertyAccessExpression(parent) && parent.expression === node) names.add(parent.name.text);
      else if (ts.isElementAccessExpression(parent) && ts.isStringLiteralLike(parent.argumentExpression))
        names.add(parent.argumentExpression.text);
      else if (ts.isCallExpression(parent) && parent.arguments[0] === node && ts.isStringLiteralLike(parent.arguments[1] ?? node))
        names.add(parent.arguments[1].text);
      else if (ts.isQualifiedName(parent) && parent.left === node) names.add(parent.right.text);
      else names.add(ALL);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return names;
}

/** What `const { a, b } = await import("./x")` and `(await import("./x")).a` take; anything else takes all. */
function dynamicImportNames(call) {
  let node = call.parent;
  while (ts.isParenthesizedExpression(node)) node = node.parent;
  if (!ts.isAwaitExpression(node)) return [ALL];
  node = node.parent;
  while (ts.isParenthesizedExpression(node)) node = node.parent;
  if (ts.isPropertyAccessExpression(node)) return [node.name.text];
  if (ts.isVariableDeclaration(node) && ts.isObjectBindingPattern(node.name)) {
    const names = node.name.elements.map((el) => (el.dotDotDotToken ? ALL : (el.propertyName ?? el.name)));
    if (names.every((name) => name === ALL || ts.isIdentifier(name))) return names.map((name) => (name === ALL ? ALL : name.text));
  }
  return [ALL];
}

function isGlobCall(node) {
  const callee = ts.isCallExpression(node) && node.expression;
  return (
    callee &&
    ts.isPropertyAccessExpression(callee) &&
    callee.name.text === "glob" &&
    callee.expression.getText() === "import.meta" &&
    node.arguments.length > 0 &&
    ts.isStringLiteralLike(node.arguments[0])
  );
}

/** The files a relative glob names, where each "*" stands within one path segment. */
function globFiles(from, pattern) {
  if (!pattern.startsWith("./") && !pattern.startsWith("../")) return [];
  const parts = relative(dirname(from), resolve(dirname(from), pattern)).split(sep);
  let dirs = [dirname(from)];
  for (const [i, part] of parts.entries()) {
    const re = new RegExp("^" + part.split("*").map(escapeRegExp).join(".*") + "$");
    const last = i === parts.length - 1;
    dirs = dirs.flatMap((dir) => {
      if (part === "..") return last ? [] : [dirname(dir)];
      if (!existsSync(dir)) return [];
      return readdirSync(dir, { withFileTypes: true })
        .filter((e) => re.test(e.name) && (last ? e.isFile() : e.isDirectory() && !SKIP_DIRS.has(e.name)))
        .map((e) => join(dir, e.name));
    });
  }
  return dirs;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function leftmost(name) {
  return ts.isIdentifier(name) ? name : leftmost(name.left);
}

/**
 * Every export of the checked folders that no other file uses, as "path: name" (path from the
 * repository root, "/" separated), sorted, each with its line.
 * @param {string} root the repository
 * @param {{ checked: string[], users: string[] }} folders relative to root: whose exports are
 *   checked, and every folder whose files count as users
 */
export function unusedExports(root, { checked, users }) {
  // Tests and the tools' own config files (read by the tool, by file name) export nothing for code.
  const isEntry = (file) => /\.(test|spec)\.(ts|tsx|js|mjs)$|[/\\][\w.-]*config\.(ts|js|mjs)$/.test(file);
  const files = [...new Set(users.flatMap((folder) => walk(join(root, folder), [])))].sort();
  const modules = new Map(files.map((file) => [file, readModule(file)]));
  const used = new Map(); // file → names other files use
  const mark = (file, name, seen = new Set()) => {
    const module = modules.get(file);
    if (!module || seen.has(file)) return;
    seen.add(file);
    if (!used.has(file)) used.set(file, new Set());
    used.get(file).add(name);
    // A name this module forwards from another is used there too.
    if (name === ALL || !module.exports.has(name)) for (const target of module.forwards) mark(target, name, seen);
  };
  for (const [file, module] of modules)
    for (const [target, name] of module.uses) {
      if (target === file) continue;
      mark(target, name);
    }

  const inChecked = (file) => checked.some((folder) => file.startsWith(join(root, folder) + sep));
  const found = [];
  for (const [file, module] of modules) {
    if (!inChecked(file) || isEntry(file)) continue;
    const names = used.get(file) ?? new Set();
    if (names.has(ALL)) continue;
    for (const [name, line] of module.exports)
      if (!names.has(name) && !module.shapes.has(name)) found.push({ key: `${relative(root, file).split(sep).join("/")}: ${name}`, line });
  }
  return found.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}
