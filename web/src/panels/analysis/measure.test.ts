import { describe, expect, it } from "vitest";
import type { KdmMesh } from "../../mesh/kdm";
import type { EntityRef } from "../../store/ui_store";
import { boxWithEdges } from "../../viewport/test_meshes";
import {
  annotationOf,
  approximateFooter,
  buildRequest,
  distanceRows,
  measureOnTessellation,
  MeasureRunner,
  measureSelection,
  measurementCopyText,
  sideCaption,
  sideRows,
  type MeasureResult,
} from "./measure";

type V3 = [number, number, number];
const mm = { unit: "mm" as const, decimals: 2 };

/** A 20 mm box whose edges are replaced by a full circle (id 1, r 5 at z 10) and a quarter arc (id 2, r 4). */
function boxWithCurves(): KdmMesh {
  const box = boxWithEdges([-10, -10, -10], [10, 10, 10]);
  const circle: V3[] = Array.from({ length: 33 }, (_, i) => [5 * Math.cos((i * Math.PI) / 16), 5 * Math.sin((i * Math.PI) / 16), 10]);
  circle[32] = circle[0]!;
  const arc: V3[] = Array.from({ length: 17 }, (_, i) => [4 * Math.cos((i * Math.PI) / 32), 4 * Math.sin((i * Math.PI) / 32), -10]);
  const line: V3[] = [[10, 10, -10], [10, 10, 10]];
  const points = [...circle, ...arc, ...line].flat();
  return {
    ...box,
    edgeCount: 3,
    edgePointCount: points.length / 3,
    edgePoints: Float32Array.from(points),
    edgeRanges: Uint32Array.from([0, 33, 33, 17, 50, 2]),
    edgeIds: Uint32Array.from([1, 2, 3]),
  };
}

const meshes = (m: string, b: string) => (m === "m" && b === "b" ? boxWithCurves() : null);
const face = (id: number): EntityRef => ({ bodyId: "m/b", kind: "face", id });
const edge = (id: number): EntityRef => ({ bodyId: "m/b", kind: "edge", id });
const measure = (refs: EntityRef[]) => measureOnTessellation(buildRequest(refs, () => null), meshes);

describe("request sides", () => {
  it("builds sides from references, naming the second model only when it differs", () => {
    const vertex = (r: EntityRef) => (r.id === 4 ? ([1, 2, 3] as V3) : null);
    expect(buildRequest([face(6), { bodyId: "n/c", kind: "vertex", id: 4 }], vertex)).toEqual({
      modelId: "m",
      a: { kind: "face", bodyId: "b", id: 6 },
      b: { kind: "point", point: [1, 2, 3], modelId: "n" },
    });
    expect(buildRequest([{ bodyId: "m/b", kind: "body" }], vertex).a).toEqual({ kind: "body", bodyId: "b" });
    expect(() => buildRequest([{ bodyId: "m/b", kind: "vertex", id: 9 }], vertex)).toThrow("vertex 9 is not loaded");
    expect(() => buildRequest([], vertex)).toThrow("select one or two entities");
  });
});

describe("measurement on the tessellation", () => {
  it("gives two parallel faces their distance, delta and a 0° angle between planes", () => {
    const r = measure([face(6), face(5)]);
    expect(r).toMatchObject({ exact: false, method: "tessellation", warnings: ["computed from the display tessellation: values are approximate"] });
    expect(r.a).toMatchObject({ geometry: "plane", area: 400, normal: [0, 0, 1] });
    expect(r.distance!.value).toBeCloseTo(20);
    expect(Math.abs(r.distance!.delta[2])).toBeCloseTo(20);
    expect(r.angle).toEqual({ degrees: 0, supplement: 180, between: "planes" });
    expect(distanceRows(r, mm).map((x) => x.label)).toEqual(["Distance", "ΔX · ΔY · ΔZ", "Angle between planes"]);
  });

  it("reports a straight edge perpendicular to a face as 90° line–plane", () => {
    const r = measure([face(6), edge(3)]);
    expect(r.b).toMatchObject({ geometry: "line", length: 20 });
    expect(r.angle).toEqual({ degrees: 90, supplement: 90, between: "line_plane" });
    expect(r.distance!.value).toBeCloseTo(0);
  });

  it("recognises a circle and an arc with radius, diameter and sweep", () => {
    const c = measure([edge(1)]).a!;
    expect(c.geometry).toBe("circle");
    expect(c.radius).toBeCloseTo(5, 3);
    expect(c.diameter).toBeCloseTo(10, 3);
    expect(c.sweepDegrees).toBe(360);
    const a = measure([edge(2)]).a!;
    expect(a.geometry).toBe("arc");
    expect(a.sweepDegrees).toBeCloseTo(90, 0);
    expect(sideRows(a, mm, true).map((r) => r.label)).toEqual(["Length", "Radius", "Diameter", "Sweep", "Center", "Axis"]);
    const both = measure([edge(1), edge(2)]);
    expect(both.centerDistance).toBeCloseTo(20, 3);
    expect(both.angle).toMatchObject({ degrees: 0, between: "axes" });
  });

  it("measures a body's surface and volume", () => {
    const r = measure([{ bodyId: "m/b", kind: "body" }]);
    expect(r.a).toMatchObject({ geometry: "solid", area: 2400, modelId: "m", bodyId: "b" });
    expect(r.a!.volume).toBeCloseTo(8000);
    expect(sideCaption(r.a!, null)).toBe("Body");
  });

  it.each([
    [[{ bodyId: "m/x", kind: "face", id: 1 }], "no body 'x' in model 'm'"],
    [[face(77)], "no face 77 on body 'b'"],
    [[edge(77)], "no edge 77 on body 'b'"],
  ] as const)("refuses %j", (refs, message) => {
    expect(() => measure([...refs])).toThrow(message);
  });
});

describe("the measurement function", () => {
  it("asks the shell when it can and otherwise measures the display meshes", async () => {
    const calls: unknown[] = [];
    const shell = async (modelId: string, a: unknown, b: unknown) => {
      calls.push({ modelId, a, b });
      return { exact: true, method: "brep", warnings: [] } as MeasureResult;
    };
    expect(await measureSelection([face(6)], { shell, viewport: null })).toMatchObject({ exact: true });
    expect(calls).toEqual([{ modelId: "m", a: { kind: "face", bodyId: "b", id: 6 }, b: null }]);
    await expect(measureSelection([face(6)], { shell: null, viewport: null })).rejects.toThrow("the viewport is not ready");
    const r = await measureSelection([face(6)], { shell: null, viewport: { vertexPoint: () => null, mesh: (k) => (k === "m/b" ? boxWithCurves() : null) } });
    expect(r.a!.area).toBe(400);
  });

  it("measures each body where the viewport has placed it", async () => {
    const box = boxWithEdges([0, 0, 0], [10, 10, 10]);
    const placed = [1, 0, 0, 30, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    const viewport = { vertexPoint: () => null, mesh: () => box, transform: (k: string) => (k === "m/b" ? placed : null) };
    const bodies: EntityRef[] = [{ bodyId: "m/a", kind: "body" }, { bodyId: "m/b", kind: "body" }];
    const r = await measureSelection(bodies, { shell: null, viewport });
    expect(r.distance!.value).toBeCloseTo(20);
    expect(r.distance!.delta[0]).toBeCloseTo(20);
  });

  it("keeps only the newest answer, says when too much is selected and repeats on model revisions", async () => {
    const pending: Array<(r: MeasureResult) => void> = [];
    const states: string[] = [];
    const runner = new MeasureRunner(
      () => new Promise<MeasureResult>((resolve) => pending.push(resolve)),
      (s) => states.push(s.kind === "error" ? s.message : s.kind === "result" ? `result ${s.result.method}` : s.kind),
    );
    const models = [{ modelId: "m", revision: 1 }];
    runner.update([face(6)], models);
    runner.update([face(6)], models);
    runner.update([face(6)], [{ modelId: "m", revision: 2 }]);
    pending[0]!({ exact: false, method: "old", warnings: [] });
    pending[1]!({ exact: false, method: "new", warnings: [] });
    await Promise.resolve();
    runner.update([face(1), face(2), face(3)], models);
    runner.update([], models);
    expect(pending).toHaveLength(2);
    expect(states).toEqual(["loading", "loading", "result new", "Select one or two entities to measure.", "idle"]);
  });
});

describe("annotation and texts", () => {
  const inch = { unit: "in" as const, decimals: 2 };
  it("draws the distance segment with its label at the midpoint", () => {
    const a = annotationOf(measure([face(6), face(5)]), inch)!;
    expect(a.segments).toHaveLength(2);
    expect(a.label).toBe("0.79 in · 0°");
    expect(a.anchor[2]).toBeCloseTo(0);
  });

  it("draws a circle from its centre to its start, and a body by its volume at the centroid", () => {
    const c = annotationOf(measure([edge(1)]), mm)!;
    expect(c.label).toBe("R 5 mm · Ø 10 mm");
    expect(c.segments[1]).toEqual([5, 0, 10]);
    const p = annotationOf({ exact: true, method: "brep", warnings: [], a: { kind: "point", geometry: "point", point: [25.4, 0, -0.0004] } }, inch)!;
    expect(p.label).toBe("1 in, 0 in, 0 in");
    expect(annotationOf({ exact: true, method: "brep", warnings: [], a: { kind: "face", geometry: "plane", area: 645.16, centroid: [0, 0, 0] } }, inch)!.label).toBe("1 in²");
  });

  it("copies every side, the distance and whether it is exact", () => {
    const text = measurementCopyText(measure([face(6), edge(3)]), mm);
    expect(text.split("\n")).toEqual([
      "A: plane #6 (b), area 400 mm²",
      "B: line #3 (b), length 20 mm",
      expect.stringMatching(/^Distance: 0 mm \(dX /),
      "Angle: 90° (90°)",
      "Approximate (tessellation)",
    ]);
    expect(approximateFooter({ exact: false, method: "kernel", tolerance: 0.01, warnings: [] }, mm)).toBe("Approximate (±0.01 mm): involves free-form geometry.");
    expect(approximateFooter({ exact: true, method: "brep", warnings: [] }, mm)).toBeNull();
  });
});

describe("floating label", () => {
  it("sits 8 pixels above its anchor and hides outside the depth range", async () => {
    const { labelPlacement } = await import("./measure_panel");
    expect(labelPlacement({ x: 100, y: 50, z: 0.3 })).toEqual({ left: 100, top: 42 });
    expect(labelPlacement({ x: 100, y: 50, z: 1.2 })).toBeNull();
  });
});
