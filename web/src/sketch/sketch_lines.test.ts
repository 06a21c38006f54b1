import { describe, expect, it } from "vitest";
import { consumedSketches, sketchLineArrays } from "./sketch_lines";

const frame = { origin: [0, 0, 5], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] };
const line = (id: string, construction = false) => ({ id, type: "line", start: [0, 0], end: [10, 0], construction });

describe("sketch lines in 3-D", () => {
  const features = [
    { id: "s1", type: "sketch", entities: [line("a"), line("c", true), { id: "p", type: "point", at: [1, 1] }] },
    { id: "s2", type: "sketch", entities: [{ id: "k", type: "circle", center: [0, 0], radius: 2 }] },
    { id: "e1", type: "extrude", sketch: "s2" },
    { id: "s3", type: "sketch", suppressed: true, entities: [line("x")] },
  ];
  const report = { sketches: [{ id: "s1", frame }, { id: "s2", frame }], features: [{ id: "s1", status: "ok" }, { id: "s2", status: "ok" }] };

  it("draws unconsumed sketches through their frame, construction apart, the selected one on its own layer", () => {
    const out = sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: null, openSketchId: null });
    expect(out.normal).toEqual([0, 0, 5, 10, 0, 5]);
    expect(out.construction).toEqual([0, 0, 5, 10, 0, 5]);
    const sel = sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: "s1", openSketchId: null });
    expect([sel.normal.length, sel.selected.length]).toEqual([0, 6]);
  });

  it("follows the stored visibility, skips the open sketch, failed sketches and ones without a frame", () => {
    const shown = sketchLineArrays({ modelId: "m", features, report, visibility: { "m:s2": true, "m:s1": false }, selectedFeatureId: null, openSketchId: null });
    expect(shown.normal.length / 6).toBe(96);
    expect(sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: null, openSketchId: "s1" }).normal).toEqual([]);
    const failed = { ...report, features: [{ id: "s1", status: "error" }] };
    expect(sketchLineArrays({ modelId: "m", features, report: failed, visibility: {}, selectedFeatureId: null, openSketchId: null }).normal).toEqual([]);
    expect(sketchLineArrays({ modelId: "m", features, report: { sketches: {} }, visibility: {}, selectedFeatureId: null, openSketchId: null }).normal).toEqual([]);
    expect([...consumedSketches([{ type: "loft", sections: ["a", "b"], guides: ["g"] }, { type: "extrude", sketch: "z", suppressed: true }])]).toEqual(["a", "b", "g"]);
  });
});
