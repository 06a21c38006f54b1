// The page's folders are floors: a module imports only its own folder and the
// folders below it, in the order web/README.md states, and the page's root
// modules (app.tsx, main.tsx) sit on top. An import that runs up would tie a
// lower folder to one that is built on it, and the next import back down
// closes a circle. Tests are left out: a test may take fixtures from any floor.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { importSpecifiers, pageSources, resolveImport } from "./testing/imports";

const kSourceRoot = fileURLToPath(new URL(".", import.meta.url));
const kIntroduction = "Folders of `src/`, lowest first";

/** The folders a README names after its introduction, lowest first: the quoted names of that paragraph outside parentheses. */
function statedOrder(readme: string): string[] {
  const at = readme.indexOf(kIntroduction);
  if (at < 0) return [];
  const paragraph = readme.slice(at + kIntroduction.length).split(/\n\s*\n/)[0]!;
  let plain = paragraph;
  for (let before = ""; before !== plain; ) {
    before = plain;
    plain = plain.replace(/\([^()]*\)/g, "");
  }
  return [...plain.matchAll(/`([^`]+)`/g)].map((m) => m[1]!);
}

/** Each folder below root that the order leaves out, and each import of a module that runs up the order, with file and line. */
function floorFaults(sources: ReadonlyMap<string, string>, root: string, order: readonly string[]): string[] {
  const rank = new Map(order.map((name, i) => [name, i]));
  const floorOf = (path: string): { folder: string; level: number } => {
    const parts = relative(root, path).split("/");
    if (parts.length === 1) return { folder: "", level: order.length };
    return { folder: parts[0]!, level: rank.get(parts[0]!) ?? -1 };
  };
  const faults: string[] = [];
  const unplaced = new Set<string>();
  for (const [file, text] of [...sources].sort(([a], [b]) => a.localeCompare(b))) {
    const own = floorOf(file);
    if (own.level < 0) unplaced.add(own.folder);
    if (own.level < 0 || /\.test\.tsx?$/.test(file)) continue;
    for (const { specifier, line } of importSpecifiers(text)) {
      const target = resolveImport(sources, file, specifier);
      if (target === null) continue;
      const other = floorOf(target);
      if (other.folder !== own.folder && other.level >= own.level) {
        faults.push(`${relative(root, file)}:${line}: imports "${specifier}" of ${other.folder ? `${other.folder}/` : "the top"}, which is not below ${own.folder}/`);
      }
    }
  }
  return [...[...unplaced].sort().map((f) => `${f}/: a folder on no floor`), ...faults];
}

describe("folder order", () => {
  it("names each import that runs up by file and line, and lets lower floors, its own floor and tests through", () => {
    const sources = new Map([
      ["/p/app.tsx", 'import { a } from "./low/a";\nimport { h } from "./high/h";'],
      ["/p/low/a.ts", 'import { b } from "./b";\n// import { h } from "../high/h";\nimport {\n  h,\n} from "../high/h";'],
      ["/p/low/b.ts", '/* a comment\n   of two lines */\nimport { app } from "../app";'],
      ["/p/low/c.test.ts", 'import { h } from "../high/h";'],
      ["/p/high/h.ts", 'import { a } from "../low/a";\nimport data from "../../testdata/x.json";'],
      ["/p/stray/s.ts", 'import { h } from "../high/h";'],
    ]);
    expect(floorFaults(sources, "/p", ["low", "high"])).toEqual([
      "stray/: a folder on no floor",
      'low/a.ts:3: imports "../high/h" of high/, which is not below low/',
      'low/b.ts:3: imports "../app" of the top, which is not below low/',
    ]);
  });

  it("reads the order from its paragraph, leaving out what stands in parentheses", () => {
    const readme = "# web\n\nSee `src/`.\n\nFolders of `src/`, lowest first (each above the ones before; `x.ts` on top): `low` (the\nbase, with `y` (inner)), `mid`, `high`.\n\nThen `other`.\n";
    expect(statedOrder(readme)).toEqual(["low", "mid", "high"]);
  });

  it("holds for the page's modules in the order the README states", () => {
    const order = statedOrder(readFileSync(join(kSourceRoot, "..", "README.md"), "utf8"));
    const folders = readdirSync(kSourceRoot, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
    expect([...order].sort()).toEqual([...folders].sort());
    expect(floorFaults(pageSources(kSourceRoot), kSourceRoot.replace(/\/$/, ""), order)).toEqual([]);
  });
});
