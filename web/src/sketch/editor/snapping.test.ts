import { describe, expect, it } from "vitest";
import type { SketchEntity } from "../geometry";
import { drawnGridStep, hitTest, inferredRelations, niceStep, pickTolerance, snapPoint, type Snapped } from "./snapping";

const line = (id: string, start: [number, number], end: [number, number]): SketchEntity => ({ id, type: "line", start, end });
const circle: SketchEntity = { id: "c1", type: "circle", center: [50, 0], radius: 10 };
const entities = [line("l1", [0, 0], [20, 0]), line("l2", [0, 10], [20, 10]), circle, { id: "p1", type: "point", at: [30, 30] }];

describe("snapping", () => {
  it.each([
    ["an end point at the origin over the origin", [0.2, 0.1], { kind: "point", ref: "l1.start", at: [0, 0] }],
    ["a point over a midpoint", [10, 10.5], { kind: "midpoint", entity: "l2", at: [10, 10] }],
    ["an end point closer than a midpoint", [19.6, 10], { kind: "point", ref: "l2.end" }],
    ["a midpoint over the curve it lies on", [10.4, 0.3], { kind: "midpoint", entity: "l1" }],
    ["the nearest point of a curve", [5, 0.6], { kind: "curve", entity: "l1", entityType: "line", at: [5, 0] }],
    ["a circle's centre as a centre", [50.5, 0], { kind: "center", ref: "c1.center" }],
    ["a circle's rim", [50, 10.7], { kind: "curve", entity: "c1", at: [50, 10] }],
    ["a point entity by its own id", [30.5, 30], { kind: "point", ref: "p1" }],
  ] as const)("snaps to %s", (_, p, expected) => {
    expect(snapPoint([p[0], p[1]], 1, entities, null, null)).toMatchObject(expected);
  });

  it("snaps to the origin when no key point is nearer", () => {
    expect(snapPoint([-0.5, 0.5], 1, [], 1, null)).toEqual({ at: [0, 0], kind: "origin", ref: "origin" });
  });

  it("rounds to the grid only when snapping to it is on and the grid point is within the tolerance", () => {
    expect(snapPoint([33.3, 44.6], 1, [], null, null)).toEqual({ at: [33.3, 44.6], kind: "free" });
    expect(snapPoint([33.3, 44.6], 1, [], 1, null)).toEqual({ at: [33, 45], kind: "grid" });
    expect(snapPoint([33.3, 44.6], 1, [], 5, null)).toEqual({ at: [33.3, 44.6], kind: "free" });
  });

  it("aligns to the reference point horizontally or vertically within 4 degrees", () => {
    const cases: Array<[[number, number], Partial<Snapped>]> = [
      [[30, 41.3], { at: [30, 40], kind: "free", hv: "h" }],
      [[30, 41.5], { at: [30, 41.5], kind: "free" }],
      [[11.5, 70], { at: [10, 70], kind: "free", hv: "v" }],
      [[30, 45], { at: [30, 45], kind: "free" }],
      [[10.5, 40.4], { at: [10.5, 40.4], kind: "free" }],
    ];
    for (const [p, expected] of cases) expect(snapPoint(p, 1, [], null, [10, 40])).toEqual(expected);
    // Only the free coordinate is rounded to the grid once aligned.
    expect(snapPoint([30.3, 41.3], 1, [], 1, [10, 40.2])).toEqual({ at: [30, 40.2], kind: "grid", hv: "h" });
    // A point snap keeps its position and carries the alignment; a curve snap loses it.
    expect(snapPoint([20, 0.5], 1, entities, null, [-40, 1])).toEqual({ at: [20, 0], kind: "point", ref: "l1.end", hv: "h" });
    expect(snapPoint([15, 0.5], 1, entities, null, [-40, 1])).toEqual({ at: [15, 0], kind: "curve", entity: "l1", entityType: "line" });
  });

  it("infers the relations of each snap kind for a new point", () => {
    const snap = (s: Partial<Snapped>) => inferredRelations({ at: [0, 0], kind: "free", ...s } as Snapped, "l9.start");
    expect(snap({ kind: "origin", ref: "origin" })).toEqual([{ type: "coincident", refs: ["origin", "l9.start"] }]);
    expect(snap({ kind: "center", ref: "c1.center" })).toEqual([{ type: "coincident", refs: ["c1.center", "l9.start"] }]);
    expect(snap({ kind: "midpoint", entity: "l1", entityType: "line" })).toEqual([{ type: "midpoint", refs: ["l9.start", "l1"] }]);
    expect(snap({ kind: "curve", entity: "c1", entityType: "circle" })).toEqual([{ type: "coincident", refs: ["l9.start", "c1"] }]);
    expect(snap({ kind: "curve", entity: "s1", entityType: "spline" })).toEqual([]);
    expect(snap({ kind: "grid" })).toEqual([]);
  });
});

describe("hit test", () => {
  it("prefers key points, then the nearest curve, else nothing", () => {
    expect(hitTest([19.5, 0.5], 1, entities)).toEqual({ kind: "point", ref: "l1.end" });
    expect(hitTest([12, 9.5], 1, entities)).toEqual({ kind: "entity", id: "l2" });
    expect(hitTest([30, 30.2], 1, entities)).toEqual({ kind: "point", ref: "p1" });
    expect(hitTest([12, 5], 1, entities)).toBeNull();
    // Malformed records are skipped rather than hit.
    expect(hitTest([0, 0], 1, [{ type: "line" } as unknown as SketchEntity])).toBeNull();
  });
});

describe("grid steps and tolerances", () => {
  it.each([
    [0.7, 1], [1, 1], [1.2, 2], [3, 5], [7, 10], [0.013, 0.02], [140, 200], [0, 1], [-3, 1], [Number.NaN, 1],
  ])("the nice step for %s is %s", (length, step) => {
    expect(niceStep(length)).toBeCloseTo(step, 12);
  });

  it("doubles the drawn step until at most 400 lines cross the visible box", () => {
    expect(drawnGridStep(0.1, { min: [-50, -40], max: [50, 40] })).toBe(5);
    const step = drawnGridStep(0.01, { min: [-1000, -1000], max: [1000, 1000] });
    expect(step).toBe(16);
    const lines = (s: number) => 2 * (2 * Math.floor(1000 / s) + 1);
    expect(lines(step)).toBeLessThanOrEqual(400);
    expect(lines(step / 2)).toBeGreaterThan(400);
  });

  it.each([
    ["mouse", false, 8], ["pen", false, 12], ["touch", false, 18], ["mouse", true, 18],
  ] as const)("a %s pointer (touch mode %s) picks within %s pixels", (pointer, touchMode, px) => {
    expect(pickTolerance(0.5, pointer, touchMode)).toBe(0.5 * px);
  });
});
