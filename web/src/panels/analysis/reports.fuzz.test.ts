import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../../testing/fuzz";
import { heatColours, inspectBadge, issueValueText, readCheckReport } from "./design_check";
import { readMeasureResult, measurementCopyText, annotationOf, sideRows } from "./measure";

function value(random: () => number, depth: number): unknown {
  const leaves = [0, -3, 2.5, Number.NaN, Infinity, "x", "error", "overhang", "thickness", null, true, [1, 2, 3], [1, "a", 3], []];
  if (depth <= 0 || random() < 0.3) return pick(random, leaves);
  if (random() < 0.35) return Array.from({ length: Math.floor(random() * 4) }, () => value(random, depth - 1));
  const keys = ["issues", "summary", "errors", "location", "point", "faceIds", "heatmap", "kind", "bodies", "values", "limit", "value", "rule", "severity", "a", "b", "distance", "delta", "pointA", "pointB", "angle", "degrees", "radius", "center", "geometry", "exact", "length", "start", "end", "omitted", "holes", "stats"];
  const out: Record<string, unknown> = {};
  for (let i = 0; i < 1 + Math.floor(random() * 6); i++) out[pick(random, keys)] = value(random, depth - 1);
  return out;
}

describe("panel reports under random input", () => {
  it("read without throwing and show only finite numbers or dashes", () => {
    const random = seededRandom(167);
    const f = { unit: "mm" as const, decimals: 2 };
    for (let i = 0; i < 3000; i++) {
      const raw = value(random, 4);
      const check = readCheckReport(raw);
      if (check) {
        inspectBadge(check, 1);
        for (const issue of check.issues) expect(issueValueText(issue, f) ?? "").not.toMatch(/NaN|Infinity/);
        if (check.heatmap) for (const c of heatColours(check.heatmap, "m").values()) expect(Array.from(c).every(Number.isFinite)).toBe(true);
      }
      const measured = readMeasureResult(raw);
      if (measured) {
        expect(measurementCopyText(measured, f)).not.toMatch(/NaN|Infinity/);
        annotationOf(measured, f);
        for (const side of [measured.a, measured.b]) if (side) sideRows(side, f, true);
      }
    }
  });
});
