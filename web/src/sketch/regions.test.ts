import { describe, expect, it } from "vitest";
import { loopHoleFlags, signedArea, type P2, type SketchEntity } from "./geometry";
import { loopPolygon, sketchRegions } from "./regions";

const line = (id: string, start: P2, end: P2, construction = false): SketchEntity => ({ id, type: "line", start, end, construction });
const square = (prefix: string, s: number, o: P2 = [0, 0]): SketchEntity[] => {
  const c: P2[] = [[o[0], o[1]], [o[0] + s, o[1]], [o[0] + s, o[1] + s], [o[0], o[1] + s]];
  return c.map((p, i) => line(`${prefix}${i}`, p, c[(i + 1) % 4]!));
};

describe("sketch regions", () => {
  it("closes four lines into one loop and lists a hanging line as open", () => {
    const r = sketchRegions([...square("s", 10), line("tail", [10, 10], [15, 15])]);
    expect(r.open).toEqual(["tail"]);
    expect(r.loops.length).toBe(1);
    expect(signedArea(loopPolygon(r.loops[0]!))).toBeCloseTo(100, 9);
    expect([...r.loops[0]!.ids].sort()).toEqual(["s0", "s1", "s2", "s3"]);
  });

  it("finds a square inside a square as a hole", () => {
    const r = sketchRegions([...square("o", 10), ...square("i", 4, [3, 3])]);
    expect(r.loops.length).toBe(2);
    const flags = loopHoleFlags(r.loops.map(loopPolygon));
    const areas = r.loops.map((l) => Math.round(signedArea(loopPolygon(l))));
    expect(areas.map((a, i) => [a, flags[i]])).toEqual(expect.arrayContaining([[100, false], [16, true]]));
  });

  it("splits a square with a middle line between shared corners into two faces", () => {
    const outline: P2[] = [[0, 0], [5, 0], [10, 0], [10, 10], [5, 10], [0, 10]];
    const sides = outline.map((p, i) => line(`s${i}`, p, outline[(i + 1) % outline.length]!));
    const r = sketchRegions([...sides, line("m", [5, 0], [5, 10]), line("x", [5, 5], [20, 5])]);
    expect(r.loops.map((l) => Math.round(signedArea(loopPolygon(l)))).sort()).toEqual([50, 50]);
    expect(r.open).toEqual(["x"]);
  });

  it("takes a circle alone as a loop, and ignores construction geometry and degenerate arcs", () => {
    expect(sketchRegions([{ id: "c", type: "circle", center: [0, 0], radius: 2 }]).loops.map((l) => l.ids)).toEqual([["c"]]);
    const construction = sketchRegions(square("s", 10).map((e) => ({ ...e, construction: true })));
    expect(construction).toEqual({ loops: [], open: [] });
    const r = sketchRegions([{ id: "a", type: "arc", center: [0, 0], start: [1, 0], end: [1, 0] }]);
    expect(r).toEqual({ loops: [], open: [] });
  });

  it("bounds a region by a line and an arc", () => {
    const r = sketchRegions([line("l", [-1, 0], [1, 0]), { id: "a", type: "arc", center: [0, 0], start: [1, 0], end: [-1, 0] }]);
    expect(r.loops.length).toBe(1);
    expect(signedArea(loopPolygon(r.loops[0]!))).toBeCloseTo(Math.PI / 2, 2);
  });
});
