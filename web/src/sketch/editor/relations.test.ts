import { describe, expect, it } from "vitest";
import type { SketchEntity } from "../geometry";
import { measureDimension, relationsForSelection } from "./relations";

const entities: SketchEntity[] = [
  { id: "l1", type: "line", start: [0, 0], end: [30, 40] },
  { id: "l2", type: "line", start: [0, 10], end: [30, 50] },
  { id: "l3", type: "line", start: [0, 0], end: [10, 0] },
  { id: "c1", type: "circle", center: [100, 0], radius: 5 },
  { id: "a1", type: "arc", center: [0, 0], start: [3, 4], end: [-5, 0] },
  { id: "p1", type: "point", at: [10, 10] },
  { id: "sl1", type: "slot", start: [0, 0], end: [0, 12], width: 4 },
  { id: "e1", type: "ellipse", center: [0, 0], major: [8, 0], minorRadius: 3 },
  { id: "sp1", type: "spline", points: [[0, 0], [5, 5], [10, 0]] },
];

describe("relations offered for a selection", () => {
  it.each([
    [["l1"], "horizontal vertical fix"],
    [["l1", "x_axis"], "horizontal vertical parallel perpendicular equal fix"],
    [["l1", "l2", "l3"], "horizontal vertical parallel equal fix"],
    [["p1", "l1.end"], "coincident horizontal vertical fix"],
    [["p1", "origin", "l3.end"], "coincident fix"],
    [["l1", "p1"], "coincident midpoint fix"],
    [["c1.center", "a1"], "coincident fix"],
    [["l3", "c1"], "tangent fix"],
    [["c1", "a1"], "equal concentric tangent fix"],
    [["c1", "a1", "c1"], "equal concentric fix"],
    [["p1", "l1", "origin"], "symmetric fix"],
    [["sp1"], "fix"],
    [["l1", "k:k1", "d:d2"], "horizontal vertical fix"],
    [["l1", "nothing"], ""],
    [["k:k1"], ""],
  ])("%j → %s", (selection, expected) => {
    expect(relationsForSelection(selection, entities).map((r) => r.type).join(" ")).toBe(expected);
  });

  it("gives the refs in selection order, the symmetric one with its points first", () => {
    expect(relationsForSelection(["l1", "p1"], entities)[0]).toEqual({ type: "coincident", refs: ["l1", "p1"] });
    expect(relationsForSelection(["p1", "l1", "origin"], entities)[0]).toEqual({ type: "symmetric", refs: ["p1", "origin", "l1"] });
  });
});

describe("measured values of dimensions", () => {
  it.each([
    ["length", ["l1"], 50],
    ["length", ["sl1"], 12],
    ["length", ["e1"], 16],
    ["length", ["y_axis"], 1],
    ["radius", ["a1"], 5],
    ["diameter", ["c1"], 10],
    ["horizontal_distance", ["p1", "l1.end"], 20],
    ["vertical_distance", ["p1", "l1.end"], 30],
    ["distance", ["p1", "origin"], Math.hypot(10, 10)],
    ["distance", ["l3", "p1"], 10],
    ["distance", ["l1", "l2"], 6],
    ["distance", ["origin", "c1"], 95],
    ["major_radius", ["e1"], 8],
    ["minor_radius", ["e1"], 3],
    ["width", ["sl1"], 4],
    ["angle", ["l3", "l1"], (Math.atan2(40, 30) * 180) / Math.PI],
  ])("%s of %j is %s", (type, refs, value) => {
    expect(measureDimension({ type, refs }, entities)).toBeCloseTo(value, 9);
  });

  it("cannot measure unknown items or mismatched kinds", () => {
    expect(measureDimension({ type: "length", refs: ["gone"] }, entities)).toBeNull();
    expect(measureDimension({ type: "radius", refs: ["l1"] }, entities)).toBeNull();
    expect(measureDimension({ type: "angle", refs: ["l1"] }, entities)).toBeNull();
  });
});
