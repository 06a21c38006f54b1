// The page's modules and what each imports, read from their text, for the
// tests that keep the module graph in order (no import circles, no import of
// a folder above one's own).
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

// Static imports and re-exports (including `import type` and multi-line
// lists), side-effect imports, and import() in code or in type positions.
const kSpecifier = /\b(?:import|export)\b[^;'"]*?\bfrom\s*["']([^"']+)["']|\bimport\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)/g;

/** The text without comments; a block comment keeps its line breaks, so lines keep their numbers. */
function stripComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, "")).replace(/(^|[^:"'`])\/\/.*$/gm, "$1");
}

/** The relative module specifiers a source names, each with the line it starts on. */
export function importSpecifiers(text: string): Array<{ specifier: string; line: number }> {
  const out: Array<{ specifier: string; line: number }> = [];
  const stripped = stripComments(text);
  for (const m of stripped.matchAll(kSpecifier)) {
    const s = m[1] ?? m[2] ?? m[3];
    if (s && s.startsWith(".")) out.push({ specifier: s, line: stripped.slice(0, m.index).split("\n").length });
  }
  return out;
}

/** The source a specifier of `from` names among `sources`, or null for a file that is not a module. */
export function resolveImport(sources: ReadonlyMap<string, string>, from: string, spec: string): string | null {
  const base = resolve(dirname(from), spec);
  // A specifier may name the emitted ".js" of a TypeScript source.
  const source = base.replace(/\.js$/, "");
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${source}.ts`, `${source}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (sources.has(candidate)) return candidate;
  }
  return null;
}

/** The graph of files to the files they import, over a map of path → source text. */
export function importGraph(sources: ReadonlyMap<string, string>): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const [file, text] of sources) {
    const targets = importSpecifiers(text)
      .map((s) => resolveImport(sources, file, s.specifier))
      .filter((t): t is string => t !== null);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

/** Every TypeScript source below `dir`, path → text. */
export function pageSources(dir: string, out = new Map<string, string>()): Map<string, string> {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) pageSources(path, out);
    else if (/\.tsx?$/.test(entry.name)) out.set(path, readFileSync(path, "utf8"));
  }
  return out;
}
