import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../../testing/fuzz";
import { normalizeCombs, normalizeField, normalizeReport, reportMarkers, SurfaceError } from "./surface";

/** Random JSON-like values biased towards the shapes the shell answers with. */
function value(random: () => number, depth: number): unknown {
  const leaves = [0, -1, 1.5, Number.NaN, Infinity, "x", "G1", "error", null, true, [1, 2, 3], [Number.NaN, 0, 0]];
  if (depth <= 0 || random() < 0.35) return pick(random, leaves);
  if (random() < 0.4) return Array.from({ length: Math.floor(random() * 4) }, () => value(random, depth - 1));
  const keys = ["values", "edges", "faces", "issues", "summary", "groups", "points", "dirs", "curvature", "spec", "min", "p5", "ripples", "knotJumps", "point", "kind", "severity", "achieved", "worstPoint", "issues"];
  const out: Record<string, unknown> = {};
  for (let i = 0; i < 1 + Math.floor(random() * 5); i++) out[pick(random, keys)] = value(random, depth - 1);
  return out;
}

describe("surface answers under random input", () => {
  it("either normalise to finite numbers or fail with the shape sentence", () => {
    const random = seededRandom(160);
    for (let i = 0; i < 3000; i++) {
      const v = value(random, 4);
      const finite = (xs: number[]) => xs.every(Number.isFinite);
      const checks: Array<() => boolean> = [
        () => {
          const f = normalizeField(v);
          return finite([f.min, f.max, f.p5, f.p95, f.unknown]);
        },
        () => normalizeCombs(v, "b").every((c) => finite([...c.points.flat(), ...c.dirs.flat(), ...c.curvature, c.edgeId])),
        () => {
          const r = normalizeReport(v);
          const m = reportMarkers(r);
          return finite([...m.positions, ...m.colours, r.summary.failing, r.summary.edgesChecked, ...r.edges.map((e) => e.maxGapMm)]);
        },
      ];
      for (const check of checks) {
        try {
          expect(check()).toBe(true);
        } catch (error) {
          if (!(error instanceof SurfaceError)) throw error;
        }
      }
    }
  });
});
