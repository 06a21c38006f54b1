import { describe, expect, it } from "vitest";
import { countsText, factor, importRequest, importToast, initialChoices, layerNote, previewPaths, primaryLabel, readInspection, scaleOf, sizeText, unitLabel } from "./dxf_import";

const answer = {
  units: null,
  layers: [
    { name: "0", entities: 4, frozen: false, off: false },
    { name: "HIDDEN", entities: 2, frozen: true, off: false },
    { name: "DIM", entities: 3, frozen: false, off: true },
    { name: "EMPTY", entities: 0, frozen: false, off: false },
  ],
  preview: [
    { layer: "0", points: [[0, 0], [10, 0], [10, 5]] },
    { layer: "DIM", points: [[0, 0], [100, 100]] },
  ],
  extents: [[0, 0], [10, 5]],
  counts: { line: 3, lw_polyline: 1 },
  skipped: { hatch: 2 },
  warnings: ["2 entities had no layer"],
};

describe("DXF import choices", () => {
  it("starts with the visible layers that have entities, the file's units or mm, into the active part", () => {
    const i = readInspection(answer);
    expect(initialChoices(i, true)).toEqual({ layers: ["0"], units: "mm", scale: 1, origin: "file", text: true, into: "active", plane: "XY" });
    expect(initialChoices(readInspection({ ...answer, units: "in" }), false)).toMatchObject({ units: "in", into: "new" });
  });

  it("sizes the drawing by the chosen units and scale over the file's", () => {
    const i = readInspection(answer);
    const c = { ...initialChoices(i, false), units: "in" as const, scale: 2 };
    expect(factor(i, c)).toBeCloseTo(50.8);
    expect(sizeText(i, c)).toBe("508.00 × 254.00 mm");
    expect(sizeText(readInspection({ ...answer, units: "cm" }), initialChoices(readInspection({ ...answer, units: "cm" }), false))).toBe("10.00 × 5.00 mm");
  });

  it("fits the chosen layers' preview into the box, y up", () => {
    const i = readInspection(answer);
    expect(previewPaths(i, initialChoices(i, false))).toEqual(["M8 196 L352 196 L352 24"]);
    expect(previewPaths(i, { ...initialChoices(i, false), layers: [] })).toEqual([]);
  });

  it("words counts, layers, units and the primary button", () => {
    const i = readInspection(answer);
    expect(countsText(i)).toEqual({ counts: "3 line, 1 lw polyline", skipped: "Not imported: 2 hatch" });
    expect(i.layers.map(layerNote)).toEqual(["4", "2 · frozen", "3 · off", "0"]);
    expect([unitLabel("in", "in"), unitLabel("mm", "in")]).toEqual(["in (file)", "mm"]);
    expect([scaleOf("0"), scaleOf("-1"), scaleOf("0.5"), scaleOf("")]).toEqual([null, null, 0.5, null]);
    const c = initialChoices(i, true);
    expect(primaryLabel(c, "Bracket")).toBe("Add sketch to Bracket");
    expect(primaryLabel({ ...c, into: "new" }, "Bracket")).toBe("Create part");
  });

  it("asks for the import with the part and plane only into the active part", () => {
    const c = initialChoices(readInspection(answer), true);
    expect(importRequest("/d/a.dxf", c, "p1")).toEqual({ path: "/d/a.dxf", options: { layers: ["0"], units: "mm", scale: 1, origin: "file", text: true, modelId: "p1", plane: { base: "XY" } } });
    expect(importRequest("/d/a.dxf", { ...c, into: "new" }, "p1").options).not.toHaveProperty("modelId");
  });

  it("reports the import with what was skipped and the first warning", () => {
    expect(importToast({ sketchId: "sk1", import: { entities: 12, units: "mm", skipped: { hatch: 2, solid: 1 }, warnings: ["w1", "w2"] } })).toEqual({ title: "Imported 12 entities", message: "Sketch sk1 (mm) · 3 skipped · w1" });
    expect(importToast({ sketchId: "sk1", import: { entities: 1, units: "in" } })).toEqual({ title: "Imported 1 entity", message: "Sketch sk1 (in)" });
  });
});
