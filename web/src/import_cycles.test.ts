// The page's modules form a layered graph: a module never reaches itself
// through its imports. A circle makes load order decide which binding is
// still undefined at start, and it hides which of two modules owns a type,
// so type-only imports count as well.
import { relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { importGraph, pageSources } from "./testing/imports";

const kSourceRoot = fileURLToPath(new URL(".", import.meta.url));

/** Every circle of the graph, one per strongly connected group, as a path that returns to its start. */
function importCycles(graph: ReadonlyMap<string, readonly string[]>): string[][] {
  // Tarjan's algorithm, iterative so that deep chains cannot overflow the stack.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const groups: string[][] = [];
  let next = 0;
  for (const root of graph.keys()) {
    if (index.has(root)) continue;
    const work: Array<{ node: string; edge: number }> = [{ node: root, edge: 0 }];
    index.set(root, next);
    low.set(root, next++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const top = work[work.length - 1]!;
      const edges = graph.get(top.node) ?? [];
      if (top.edge < edges.length) {
        const to = edges[top.edge++]!;
        if (!index.has(to)) {
          index.set(to, next);
          low.set(to, next++);
          stack.push(to);
          onStack.add(to);
          work.push({ node: to, edge: 0 });
        } else if (onStack.has(to)) {
          low.set(top.node, Math.min(low.get(top.node)!, index.get(to)!));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1]!.node;
        low.set(parent, Math.min(low.get(parent)!, low.get(top.node)!));
      }
      if (low.get(top.node) === index.get(top.node)) {
        const group: string[] = [];
        let member: string;
        do {
          member = stack.pop()!;
          onStack.delete(member);
          group.push(member);
        } while (member !== top.node);
        if (group.length > 1 || (graph.get(top.node) ?? []).includes(top.node)) groups.push(group);
      }
    }
  }
  return groups.map((group) => circleThrough(graph, new Set(group), [...group].sort()[0]!));
}

/** A shortest path from start back to start inside one group, for the message. */
function circleThrough(graph: ReadonlyMap<string, readonly string[]>, group: ReadonlySet<string>, start: string): string[] {
  const previous = new Map<string, string>();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift()!;
    for (const to of graph.get(node) ?? []) {
      if (!group.has(to)) continue;
      if (to === start) {
        const path = [start];
        for (let at = node; at !== start; at = previous.get(at)!) path.splice(1, 0, at);
        return [...path, start];
      }
      if (!previous.has(to)) {
        previous.set(to, node);
        queue.push(to);
      }
    }
  }
  return [start, start];
}

describe("import circles", () => {
  it("are found through type imports, re-exports, import() and multi-line lists, and not through comments", () => {
    const sources = new Map([
      ["/p/a.ts", 'import {\n  b,\n  type B,\n} from "./b";\n// import { c } from "./c";'],
      ["/p/b.ts", 'import type { A } from "./a";\nimport { d } from "./d/index";'],
      ["/p/c.ts", 'import * as three from "three";\n/* import "./a" */\nexport * from "./f.js";'],
      ["/p/f.ts", "export const f = 1;"],
      ["/p/d/index.ts", 'export { e } from "../e";\nexport const d = 1;'],
      ["/p/e.tsx", 'export const e = (): import("./d").D => null as never;\nimport "./e";'],
    ]);
    const graph = importGraph(sources);
    expect(graph.get("/p/a.ts")).toEqual(["/p/b.ts"]);
    expect(graph.get("/p/c.ts")).toEqual(["/p/f.ts"]);
    const cycles = importCycles(graph).map((c) => c.join(" → "));
    expect(cycles.sort()).toEqual(["/p/a.ts → /p/b.ts → /p/a.ts", "/p/d/index.ts → /p/e.tsx → /p/d/index.ts"]);
  });

  it("do not occur among the page's modules", () => {
    const cycles = importCycles(importGraph(pageSources(kSourceRoot)));
    expect(cycles.map((c) => c.map((f) => relative(kSourceRoot, f)).join(" → "))).toEqual([]);
  });
});
