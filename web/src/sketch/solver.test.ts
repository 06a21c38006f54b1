import { describe, expect, it } from "vitest";
import { evaluateValue } from "../expr/expressions";
import { solveSketchLocally, SketchSolveError, type SketchContent } from "./solver";

const evaluate = (v: unknown) => evaluateValue(v as number | string);
const line = (id: string, start: [number, number], end: [number, number]) => ({ id, type: "line", start, end });

/** A slightly crooked rectangle with coincident corners, two horizontals, two verticals, width 40 and height 30. */
function rectangle(fixed: boolean): SketchContent {
  return {
    entities: [line("l1", [0, 0], [38, 1]), line("l2", [38, 1], [41, 29]), line("l3", [41, 29], [1, 31]), line("l4", [1, 31], [0, 0])],
    constraints: [
      { id: "c1", type: "coincident", refs: ["l1.end", "l2.start"] },
      { id: "c2", type: "coincident", refs: ["l2.end", "l3.start"] },
      { id: "c3", type: "coincident", refs: ["l3.end", "l4.start"] },
      { id: "c4", type: "coincident", refs: ["l4.end", "l1.start"] },
      { id: "h1", type: "horizontal", refs: ["l1", "l3"] },
      { id: "v1", type: "vertical", refs: ["l2", "l4"] },
      ...(fixed ? [{ id: "f1", type: "fix", refs: ["l1.start"] }] : []),
    ],
    dimensions: [
      { id: "w", type: "length", refs: ["l1"], value: 40 },
      { id: "h", type: "distance", refs: ["l1.start", "l4.start"], value: "10*3" },
    ],
  };
}

describe("solving sketches", () => {
  it("solves a dimensioned rectangle with a fixed corner to fully constrained", () => {
    const { entities, report } = solveSketchLocally(rectangle(true), evaluate);
    expect(report).toMatchObject({ status: "fully_constrained", solved: true, dof: 0 });
    expect(report.underConstrained).toBeUndefined();
    const [l1, l2] = entities as Array<{ start: number[]; end: number[] }>;
    expect(l1!.start[0]).toBeCloseTo(0, 6);
    expect(Math.hypot(l1!.end[0]! - l1!.start[0]!, l1!.end[1]! - l1!.start[1]!)).toBeCloseTo(40, 6);
    expect(l2!.end[1]! - l2!.start[1]!).toBeCloseTo(30, 6);
  });

  it("leaves the loose rectangle two degrees of freedom on every line", () => {
    const { report } = solveSketchLocally(rectangle(false), evaluate);
    expect(report).toMatchObject({ status: "under_constrained", dof: 2, underConstrained: ["l1", "l2", "l3", "l4"] });
  });

  it("reports a second horizontal relation as redundant", () => {
    const { report } = solveSketchLocally(
      { entities: [line("a", [0, 0], [5, 1])], constraints: [{ id: "k1", type: "horizontal", refs: ["a"] }, { id: "k2", type: "horizontal", refs: ["a"] }] },
      evaluate,
    );
    expect(report).toMatchObject({ status: "over_constrained", solved: true, redundant: ["'k2'"] });
    expect(report.message).toBe("redundant constraints: 'k2' (satisfied, but they over-define the sketch)");
  });

  it("names both of two contradicting lengths as conflicting, in list order", () => {
    const { report } = solveSketchLocally(
      { entities: [line("a", [0, 0], [5, 0])], dimensions: [{ id: "d1", type: "length", refs: ["a"], value: 10 }, { type: "length", refs: ["a"], value: 20 }] },
      evaluate,
    );
    expect(report).toMatchObject({ status: "over_constrained", solved: false, conflicting: ["'d1'", "dimensions[1]"] });
    expect(report.redundant).toBeUndefined();
    expect(report.message).toBe("conflicting constraints: 'd1', dimensions[1]; remove or change one of them");
  });

  it("keeps an obtuse angle obtuse and a tangent circle on its side", () => {
    const angled = solveSketchLocally(
      {
        entities: [line("a", [0, 0], [10, 0]), line("b", [0, 0], [-8.66, 5])],
        constraints: [{ type: "fix", refs: ["a"] }, { type: "coincident", refs: ["a.start", "b.start"] }],
        dimensions: [{ type: "angle", refs: ["a", "b"], value: 30 }],
      },
      evaluate,
    );
    const b = angled.entities[1] as { end: number[] };
    expect((Math.atan2(b.end[1]!, b.end[0]!) * 180) / Math.PI).toBeCloseTo(150, 6);
    const tangent = solveSketchLocally(
      {
        entities: [line("a", [0, 0], [10, 0]), { id: "c", type: "circle", center: [5, -3], radius: 1 }],
        constraints: [{ type: "fix", refs: ["a"] }, { type: "tangent", refs: ["a", "c"] }],
      },
      evaluate,
    );
    const c = tangent.entities[1] as { center: number[]; radius: number };
    expect(c.center[1]! + c.radius).toBeCloseTo(0, 6);
    expect(c.center[1]).toBeLessThan(0);
  });

  it("drags a circle's radius, a line by its grab point and one end alone", () => {
    const circle = solveSketchLocally({ entities: [{ id: "c", type: "circle", center: [0, 0], radius: 1 }] }, evaluate, { entityId: "c", point: [3, 4] });
    expect((circle.entities[0] as { radius: number }).radius).toBeCloseTo(5, 9);
    const moved = solveSketchLocally({ entities: [line("a", [0, 0], [10, 0])] }, evaluate, { entityId: "a", point: [3, 2], grab: [2, 0] });
    expect(moved.entities[0]).toMatchObject({ start: [1, 2], end: [11, 2] });
    const end = solveSketchLocally({ entities: [line("a", [0, 0], [10, 0])] }, evaluate, { entityId: "a.start", point: [1, 1] });
    expect(end.entities[0]).toMatchObject({ start: [1, 1], end: [10, 0] });
  });

  it("holds a dragged point of a fully constrained sketch where the constraints put it", () => {
    const { entities, report } = solveSketchLocally(rectangle(true), evaluate, { entityId: "l3.start", point: [60, 60] });
    expect(report.status).toBe("fully_constrained");
    const l3 = entities[2] as { start: number[] };
    expect(l3.start[0]).toBeCloseTo(40, 5);
    expect(l3.start[1]).toBeCloseTo(30, 5);
  });

  it("reports a fix of the origin as redundant", () => {
    const { report } = solveSketchLocally({ entities: [{ id: "p", type: "point", at: [1, 1] }], constraints: [{ id: "k", type: "fix", refs: ["origin"] }] }, evaluate);
    expect(report).toMatchObject({ solved: true, status: "over_constrained", redundant: ["'k'"] });
  });
});

describe("refused sketches", () => {
  it.each([
    [{ entities: [line("a", [0, 0], [1, 0])], dimensions: [{ id: "d1", type: "length", refs: ["a"], value: 0 }] }, "dimension 'd1': value must be > 0 (got 0)"],
    [{ entities: [line("a", [0, 0], [1, 0])], dimensions: [{ id: "d1", type: "length", refs: ["a"], value: "q+1", reference: true }] }, 'dimension \'d1\': Unknown parameter "q"'],
    [{ entities: [{ id: "s", type: "spline", points: [[0, 0], [1, 1]] }, { id: "p", type: "point", at: [0, 0] }], constraints: [{ id: "k1", type: "coincident", refs: ["p", "s"] }] }, "constraint 'k1' (coincident): a point on a spline or conic is not supported"],
    [{ entities: [line("a", [0, 0], [1, 0])], constraints: [{ id: "k1", type: "curvature", refs: ["a"] }] }, "constraint 'k1' (curvature): unknown constraint type 'curvature'"],
    [{ entities: [{ id: "origin", type: "point", at: [0, 0] }] }, "invalid sketch entity id 'origin'"],
    [{ entities: [line("a", [0, 0], [1, 0]), line("a", [0, 0], [1, 0])] }, "duplicate sketch entity id 'a'"],
    [{ entities: [{ id: "c", type: "circle", center: [0, 0], radius: 0 }] }, "entity 'c': radius must be > 0"],
    [{ entities: [line("a", [0, NaN], [1, 0])] }, "coordinates must be finite numbers"],
    [{ entities: [{ id: "b", type: "blob" }] }, "unknown entity type 'blob'"],
    [{ entities: [line("a", [0, 0], [1, 0])], constraints: [{ type: "midpoint", refs: ["a"] }] }, "constraint constraints[0] (midpoint): needs 2 refs, got 1"],
    [{ entities: [line("a", [0, 0], [1, 0])], dimensions: [{ type: "distance", refs: ["a", "zz"], value: 1 }] }, "dimension dimensions[0]: unknown sketch entity 'zz'"],
    [{ entities: [line("a", [0, 0], [1, 0])], constraints: [{ type: "point_on_line", refs: ["a", "a"] }] }, "constraint constraints[0] (point_on_line): 'a' is a line; use 'a.start' or 'a.end'"],
  ])("%j → %s", (content, message) => {
    expect(() => solveSketchLocally(content as SketchContent, evaluate)).toThrow(new SketchSolveError(message));
  });
});
