// Lays out the static export: one copy of the application page per route, so that every
// route has its own "/{route}/index.html" (identical files are stored once in the asset package).
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(web, "dist");
const source = readFileSync(join(web, "frame", "routes.ts"), "utf8");
const list = (name) => {
  const block = source.slice(source.indexOf(name));
  return [...block.slice(0, block.indexOf("]")).matchAll(/"([^"]+)"/g)].map((m) => m[1]);
};

const page = join(dist, "index.html");
for (const route of list("EXPORTED_ROUTES")) {
  const target = join(dist, route, "index.html");
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(page, target);
}
for (const file of list("NOT_FOUND_PAGES")) {
  const target = join(dist, file);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(page, target);
}
writeFileSync(join(dist, ".build-stamp"), `${Date.now()}\n`);
