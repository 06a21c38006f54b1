import { describe, expect, it } from "vitest";
import { dragTarget, dragValue, niceStep, releaseAction, typedOperation, type PlanarFace } from "./depth_handle";
import type { PartDocument, PartReport } from "./part_state";

const frame = { origin: [0, 0, 5], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] };
const report: PartReport = {
  revision: 1,
  sketches: [{ id: "s1", frame: frame as never }],
  features: [{ id: "s1", status: "ok" }, { id: "e1", status: "ok" }, { id: "e2", status: "ok" }, { id: "h1", status: "ok" }],
};
function part(e1: Record<string, unknown>, extra: Record<string, unknown>[] = []): PartDocument {
  return {
    parameters: [{ name: "width", value: 40 }, { name: "depth", value: 12 }],
    features: [{ id: "s1", type: "sketch" }, { id: "e1", type: "extrude", sketch: "s1", ...e1 }, ...extra] as never,
  };
}
const face = (z: number, normal: [number, number, number] = [0, 0, 1]): PlanarFace => ({ normal, point: [3, 4, z] });

describe("what the handle drives", () => {
  it.each([
    ["its end face", { distance: 10 }, face(15), "e1", [3, 4, 15]],
    ["a reversed extrude's end face", { distance: 10, direction: "reverse" }, face(-5, [0, 0, -1]), "e1", [3, 4, -5]],
    ["half the distance each way", { distance: 10, direction: "symmetric" }, face(10), "e1", [3, 4, 10]],
    ["not a face off the end plane", { distance: 10 }, face(15.02), null, null],
    ["not a through-all extrude", { distance: 10, through: true }, face(15), null, null],
    ["not a suppressed extrude", { distance: 10, suppressed: true }, face(15), null, null],
    ["not a distance that does not evaluate", { distance: "nope + 1" }, face(15), null, null],
  ])("a selected face: %s", (_label, e1, selected, id, point) => {
    const t = dragTarget({ document: part(e1), report, selectedFace: selected });
    expect(t?.featureId ?? null).toBe(id);
    if (point) expect(t!.point).toEqual(point);
  });

  it("the last extrude ending in the face's plane wins", () => {
    const t = dragTarget({ document: part({ distance: 10 }, [{ id: "e2", type: "extrude", sketch: "s1", distance: 10 }]), report, selectedFace: face(15) });
    expect(t?.featureId).toBe("e2");
  });

  it("a selected extrude sits on the largest face of its end plane; a hole points into the plane", () => {
    const faces: PlanarFace[] = [
      { normal: [0, 0, 1], point: [0, 0, 15], center: [1, 1, 15], area: 5 },
      { normal: [0, 0, 1], point: [0, 0, 15], center: [2, 2, 15], area: 50 },
      { normal: [0, 0, 1], point: [0, 0, 9], center: [9, 9, 9], area: 500 },
    ];
    expect(dragTarget({ document: part({ distance: 10 }), report, selectedFeatureId: "e1", planarFaces: () => faces })?.point).toEqual([2, 2, 15]);
    const hole = { id: "h1", type: "hole", plane: { base: "XY", offset: 20 }, points: [[3, 4]], depth: "depth" };
    const t = dragTarget({ document: part({ distance: 10 }, [hole]), report, selectedFeatureId: "h1" });
    expect(t).toMatchObject({ field: "depth", label: "Depth", point: [3, 4, 8], direction: [-0, -0, -1], parameter: "depth", complex: false });
    expect(dragTarget({ document: part({ distance: 10 }, [hole]), report, selectedFeatureId: "h1", onlyBodiesSelected: false })).toBeNull();
  });
});

describe("dragging", () => {
  it.each([
    // 5 mm of screen movement on a symmetric extrude changes its distance by 10 mm
    [{ start: 20, dx: 50, dy: 0, screenPerMm: [10, 0], factor: 2, shift: false }, 30],
    [{ start: 20, dx: 13, dy: 0, screenPerMm: [10, 0], factor: 1, shift: false }, 21],
    [{ start: 20, dx: 13, dy: 0, screenPerMm: [10, 0], factor: 1, shift: true }, 21.3],
    [{ start: 20, dx: 0, dy: -30, screenPerMm: [0, -2], factor: 1, shift: false }, 35],
    [{ start: 1, dx: -500, dy: 0, screenPerMm: [10, 0], factor: 1, shift: false }, 0.01],
    [{ start: 7, dx: 40, dy: 0, screenPerMm: [0, 0], factor: 1, shift: false }, 7],
  ])("%o gives %d", (input, value) => {
    expect(dragValue(input as never)).toBeCloseTo(value, 9);
  });

  it.each([
    [0.8, 1],
    [0.0123, 0.02],
    [3, 5],
    [6, 10],
    [20, 20],
    [0, 1],
  ])("the step not below %d is %d", (min, step) => expect(niceStep(min)).toBeCloseTo(step, 12));

  it("asks before replacing an expression, applies otherwise, and ends the preview at the start value", () => {
    const complex = dragTarget({ document: part({ distance: "width/2 + 5" }), report, selectedFace: face(30) })!;
    expect(releaseAction(complex, 25, 30)).toMatchObject({ kind: "ask", question: "Replace the expression width/2 + 5 with 30?", op: { op: "update_feature", id: "e1", patch: { distance: 30 } } });
    const driven = dragTarget({ document: part({ distance: "width" }), report, selectedFace: face(45) })!;
    expect(releaseAction(driven, 40, 42)).toEqual({ kind: "apply", op: { op: "set_parameter", name: "width", value: 42 } });
    expect(releaseAction(driven, 40, 40 + 1e-10)).toEqual({ kind: "end-preview" });
  });

  it("a typed value applies as a length in display units or as an expression", () => {
    const axis = dragTarget({ document: part({ distance: 10 }), report, selectedFace: face(15) })!;
    expect(typedOperation(axis, "2", "cm")).toEqual({ op: "update_feature", id: "e1", patch: { distance: 20 } });
    expect(typedOperation(axis, "width / 4", "mm")).toEqual({ op: "update_feature", id: "e1", patch: { distance: "width / 4" } });
    expect(typedOperation(axis, "0.001", "mm")).toBeNull();
    expect(typedOperation(axis, "3 parsecs", "mm")).toBeNull();
  });
});

import { extrudeHandleGeometry, floatingPanelPosition } from "./depth_handle";

describe("the extrude editor's handle", () => {
  const f = { origin: [0, 0, 5], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] } as never;
  it("sits over the centre of the sketch's solid geometry and keeps the last good distance", () => {
    const sketch = {
      profiles: [{ kind: "rect", corner: [0, 0], width: 40, height: "h" }, { kind: "circle", center: [60, 0], radius: 5 }],
      entities: [{ kind: "line", start: [-100, 0], end: [0, 0], construction: true }],
    };
    const g = extrudeHandleGeometry({ distance: "w * 2", direction: "symmetric" }, sketch, f, [{ name: "w", value: 6 }, { name: "h", value: 10 }], 10);
    expect(g).toEqual({ anchor: [32.5, 2.5, 5], direction: [0, 0, 1], tip: [32.5, 2.5, 11], distance: 12, factor: 2 });
    expect(extrudeHandleGeometry({ distance: -3, direction: "reverse" }, null, f, [], 7)).toMatchObject({ anchor: [0, 0, 5], tip: [0, 0, -2], distance: 7 });
  });
  it.each([
    [[300, 300], [1, 0], [316, 284]],
    [[300, 300], [-1, 0], [68, 284]],
    [[10, 300], [-1, 0], [8, 284]],
    [[700, 40], [1, 0], [560, 190]],
    [null, [1, 0], [24, 48]],
    [[300, 20], [1, 0], [316, 48]],
  ])("a head at %o pointing %o puts the panel at %o", (head, dir, pos) => expect(floatingPanelPosition(head as never, dir as never, [800, 600])).toEqual(pos));
  it("keeps a wider panel inside the view and clear of the view cube", () => {
    expect(floatingPanelPosition([300, 300], [-1, 0], [800, 600], [330, 32])).toEqual([8, 284]);
    expect(floatingPanelPosition([600, 60], [1, 0], [800, 600], [330, 32])).toEqual([462, 190]);
  });
});
