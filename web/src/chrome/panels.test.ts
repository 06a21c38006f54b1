import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { copyText, formatArea, formatLength, formatMass, formatVolume } from "../units/display_units";
import { readKdmMesh } from "../mesh/kdm";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { edgeLength, faceArea, isEdgeClosed, isEdgeStraight, meshVolume } from "../mesh/queries";
import {
  browserEmpty, browserFooter, browserRows, chosenDensity, modelArrived, entityTitle, geometryRows, geometrySource, initialMaterial, type GeometryQueries, densityText, extentsText, listedIds, massRows, faceSection, offsetField, offsetRange, sliderRange,
  shownWarnings, typedOffset, unitsRow, warningTip,
} from "./panels";
import { cornerLabels, cornerPosition } from "../overlay/confirm_target";

const models: ModelSummary[] = [
  { modelId: "m1", name: "Gearbox", kind: "imported", bodies: [{ bodyId: "a", name: "Housing", meshPath: "", faceCount: 40 }, { bodyId: "b", name: "Shaft", meshPath: "", faceCount: 12 }], warnings: ["w1", "w2", "w3", "w4"] },
  { modelId: "m2", name: "Bracket", kind: "part", bodies: [{ bodyId: "c", name: "Body", meshPath: "", faceCount: 8 }], warnings: ["bad"] },
];
const names = (rows: ReturnType<typeof browserRows>) => rows.map((r) => [r.model.name, r.bodies.map((b) => b.body.name)]);

describe("model browser", () => {
  it.each([
    ["gear", [["Gearbox", ["Housing", "Shaft"]]]],
    ["SHAFT", [["Gearbox", ["Shaft"]]]],
    ["o", [["Gearbox", ["Housing", "Shaft"]], ["Bracket", ["Body"]]]],
    ["  ", [["Gearbox", ["Housing", "Shaft"]], ["Bracket", ["Body"]]]],
    ["zz", []],
  ])("filtering by %j", (filter, expected) => {
    expect(names(browserRows(models, filter, {}, [], {}))).toEqual(expected);
  });

  it("expands every model while filtering and marks matches and selections", () => {
    const rows = browserRows(models, "", { m1: true }, [{ bodyId: "m1/a", kind: "face", id: 3 }, { bodyId: "m2/c", kind: "body" }], { "m1/b": true });
    expect(rows.map((r) => r.expanded)).toEqual([false, true]);
    expect(rows[0]!.bodies.map((b) => [b.state, b.hidden])).toEqual([["contains", false], [null, true]]);
    expect(rows[1]!.bodies[0]!.state).toBe("selected");
    const hovered = browserRows(models, "", {}, [], {}, { bodyId: "m1/b", kind: "face", id: 2 });
    expect(hovered.flatMap((r) => r.bodies.map((b) => b.hovered))).toEqual([false, true, false]);
    const filtered = browserRows(models, "haf", { m1: true }, [], {});
    expect([filtered[0]!.expanded, filtered[0]!.bodies[0]!.match]).toEqual([true, [1, 4]]);
  });

  it("clears its filter for a model that arrives, not for one that closes or changes", () => {
    const ids = models.map((m) => m.modelId);
    expect(modelArrived(ids, models)).toBe(false);
    expect(modelArrived(ids, models.slice(1))).toBe(false);
    expect(modelArrived(ids, [...models, { ...models[0]!, modelId: "new1", name: "Part 2" }])).toBe(true);
  });

  it("says why the list is empty and counts in the footer", () => {
    expect(browserEmpty([], [], "")).toEqual(["No model open.", "Open a part, an assembly or a STEP file, or start a New Part, to see its bodies here."]);
    expect(browserEmpty(models, [], " zz ")).toEqual(["No bodies match “zz”."]);
    expect(browserFooter(models, { "m1/b": true, "gone/x": true })).toEqual({ text: "3 bodies · 60 faces", hidden: "1 hidden · Show all" });
    expect(listedIds(Uint32Array.from({ length: 1000 }, (_, i) => i))).toMatchObject({ more: "+700 more" });
    expect(listedIds([1, 2]).more).toBeNull();
    expect(warningTip(models[0]!)).toBe("4 import warnings\nw1\nw2\nw3");
    expect(warningTip(models[1]!)).toBe("1 warning\nbad");
  });

  it("names features in a part's warnings as the history does, and leaves other warnings as they are", () => {
    const features = [{ id: "s1", type: "sketch" }, { id: "hole1", type: "hole" }, { id: "f2", type: "fillet", name: "Edge round" }];
    const part: ModelSummary = {
      modelId: "p", name: "P", kind: "part", bodies: [],
      warnings: ["feature hole1: the hole misses the body", "feature f2: uses sketch id 's1'", "feature gone: no longer there", "parameter w: unknown name"],
    };
    expect(shownWarnings(part, features)).toEqual([
      "Hole 1: the hole misses the body",
      "Edge round: uses sketch Sketch 1",
      "feature gone: no longer there",
      "parameter w: unknown name",
    ]);
    expect(warningTip(part, features)).toBe("4 warnings\nHole 1: the hole misses the body\nEdge round: uses sketch Sketch 1\nfeature gone: no longer there");
    expect(shownWarnings(part)).toEqual(part.warnings);
  });
});

describe("inspector", () => {
  it("reads masses from the records and calls different materials mixed", () => {
    const rows = massRows(
      [
        { name: "A", material: { name: "Steel", density: 7.85, source: "part" }, mass: 785, volume: 100000 },
        { name: "B", material: { name: "ABS", density: 1.04, source: "part" }, mass: 104, volume: 100000 },
      ],
      7.85,
    );
    expect([rows.material, densityText(rows.density), formatMass(rows.mass)]).toEqual(["Mixed", "4.445 g/cm³", "889.00 g"]);
  });

  it("computes mass from the chosen density and leaves out open bodies", () => {
    const rows = massRows([{ name: "A", volume: 2_000_000 }, { name: "B", volume: null }, { name: "C" }], 2.7);
    expect([rows.fromRecords, formatMass(rows.mass), rows.note]).toEqual([false, "5.400 kg", "2 bodies have no closed volume (excluded)."]);
    expect(massRows([{ name: "A", volume: 1000 }, { name: "B" }], 1).note).toBe("1 body has no closed volume (excluded).");
  });

  it("starts the material selector at the preference and prices the choice", () => {
    expect([initialMaterial("brass"), initialMaterial("custom"), initialMaterial("unobtainium")]).toEqual(["brass", "custom", "steel"]);
    expect([chosenDensity("aluminum", 3), chosenDensity("custom", 3), chosenDensity("custom", 99)]).toEqual([2.7, 3, 25]);
    expect(formatMass(massRows([{ name: "A", volume: 1000 }], chosenDensity("aluminum", 1)).mass)).toBe("2.70 g");
  });

  it("writes units, extents and the copied extents", () => {
    expect(unitsRow("mm")).toBe("Millimeters (mm)");
    expect(unitsRow("in")).toBe("mm · shown in inches");
    expect(extentsText([0, 0, 0], [10, 20.5, 3], { unit: "mm", decimals: 1 })).toEqual({ shown: "10 × 20.5 × 3 mm", copied: "10 x 20.5 x 3 mm" });
  });
});

describe("section panel", () => {
  it("spans the models along the normal and widens the slider", () => {
    const r = offsetRange([{ min: [0, 0, 0], max: [10, 20, 30] }, { min: [-5, 0, 0], max: [0, 1, 1] }], [1, 0, 0]);
    expect(r).toEqual({ min: -5, max: 10 });
    expect(sliderRange(r!)).toEqual({ min: -5.3, max: 10.3, step: 15.6 / 500 });
    expect(sliderRange({ min: 4, max: 4 })).toEqual({ min: 3, max: 5, step: 2 / 500 });
    expect(offsetRange([], [0, 0, 1])).toBeNull();
  });

  it.each([
    ["0.5in", "mm", { mm: 12.7 }],
    ["12", "cm", { mm: 120 }],
    ["abc", "mm", { error: "Enter a number, e.g. 12 or 0.5in" }],
    ["3 parsecs", "mm", { error: "Unknown unit \"parsecs\" (use mm, cm, m, in or ft)" }],
    ["", "mm", { error: "Value required" }],
  ] as const)("a typed offset %j in %s", (text, unit, result) => {
    expect(typedOffset(text, unit)).toEqual(result);
  });

  it("cuts at the first selected planar face, unflipped, and has nothing to cut at without one", () => {
    type Sample = { point: [number, number, number]; normal: [number, number, number]; planar: boolean };
    const samples: Record<number, Sample> = {
      1: { point: [0, 0, 5], normal: [0, 0, 1], planar: false },
      2: { point: [3, 4, 7], normal: [0, 2, 0], planar: true },
    };
    const sample = (r: { id?: number }) => samples[r.id ?? -1] ?? null;
    const face = (id: number) => ({ bodyId: "m/b", kind: "face" as const, id });
    expect(faceSection([{ bodyId: "m/b", kind: "edge", id: 2 }, face(1), face(2)], sample)).toEqual({ source: "face", normal: [0, 1, 0], offset: 4, flip: false, enabled: true });
    expect(faceSection([face(1)], sample)).toBeNull();
    expect(faceSection([face(9)], sample)).toBeNull();
    expect(faceSection([], sample)).toBeNull();
  });

  it("shows the offset in display units", () => {
    expect(offsetField(12.7, "in")).toBe("0.5");
    expect(offsetField(1 / 3, "mm")).toBe("0.333333");
  });
});

describe("confirmation corner", () => {
  it("sits in its corner, or beside the anchor kept inside the view", () => {
    const view = { width: 800, height: 600 };
    const size = { width: 80, height: 40 };
    expect(cornerPosition(null, false, view, size)).toEqual({ top: 146, right: 12 });
    expect(cornerPosition(null, true, view, size)).toEqual({ top: 196, right: 12 });
    expect(cornerPosition({ x: 300, y: 200 }, false, view, size)).toEqual({ top: 150, left: 270 });
    expect(cornerPosition({ x: 10, y: 10 }, false, view, size)).toEqual({ top: 4, left: 4 });
    expect(cornerPosition({ x: 800, y: 600 }, false, view, size)).toEqual({ top: 550, left: 716 });
    expect(cornerLabels({ label: "Extrude 1", ok: () => undefined, cancel: () => undefined })).toEqual({ ok: "OK — Extrude 1", cancel: "Cancel" });
    expect(cornerLabels({ label: "Sketch 2", kind: "sketch", ok: () => undefined, cancel: () => undefined }).ok).toBe("Exit sketch (save) — Sketch 2");
  });
});

describe("inspector geometry", () => {
  const tetra = readKdmMesh(fixtureBytes("tetrahedron"));
  const q: GeometryQueries = {
    mesh: (key) => (key === "m/t" ? tetra : null),
    faceArea: (_k, i) => faceArea(tetra, i),
    edgeLength: (_k, i) => edgeLength(tetra, i),
    edgeClosed: (_k, i) => isEdgeClosed(tetra, i),
    volume: () => meshVolume(tetra),
    bodyName: () => "Tetra",
  };
  const f = { unit: "mm" as const, decimals: 3 };
  it("measures one face, one edge and one body on the display mesh", () => {
    const face = tetra.faceIds[0]!;
    const rows = Object.fromEntries(geometryRows([{ bodyId: "m/t", kind: "face", id: face }], q, f));
    expect(rows.Area).toBe(formatArea(faceArea(tetra, 0), f));
    expect(rows.Body).toBe("Tetra");
    const edge = Object.fromEntries(geometryRows([{ bodyId: "m/t", kind: "edge", id: tetra.edgeIds[0]! }], q, f));
    expect(edge.Length).toBe(formatLength(edgeLength(tetra, 0), f));
    const body = Object.fromEntries(geometryRows([{ bodyId: "m/t", kind: "body" }], q, f));
    expect([body.Faces, body.Triangles]).toEqual([String(tetra.faceCount), String(tetra.triangleCount)]);
  });

  it("gives a body the volume of its record, marking only a mesh figure approximate", () => {
    const volume = (record: { volume?: number | null; exact?: boolean } | null) =>
      Object.fromEntries(geometryRows([{ bodyId: "m/t", kind: "body" }], { ...q, bodyRecord: () => record }, f)).Volume;
    const mesh = formatVolume(meshVolume(tetra)!, f);
    expect(volume({ volume: 187209.469, exact: true })).toBe("187,209.469 mm³");
    expect(volume({ volume: 187209.469 })).toBe("187,209.469 mm³");
    expect(volume({ volume: 187220.78, exact: false })).toBe("187,220.78 mm³ · approximate (from the display mesh)");
    expect(volume({ volume: null, exact: true })).toBe(`${mesh} · approximate (from the display mesh)`);
    expect(volume(null)).toBe(`${mesh} · approximate (from the display mesh)`);
  });

  it("sums areas and lengths over several entities", () => {
    const sel = [0, 1].map((i) => ({ bodyId: "m/t", kind: "face" as const, id: tetra.faceIds[i]! }));
    const rows = geometryRows(sel, q, f);
    const sum = faceArea(tetra, 0) + faceArea(tetra, 1);
    expect(rows).toEqual([["Area (2 faces)", formatArea(sum, f), copyText(sum, f, 2)]]);
    expect(geometryRows([{ bodyId: "m/t", kind: "body" }, { bodyId: "m/x", kind: "body" }], q, f)[0]![0]).toBe("Area (2 bodies)");
  });
});

describe("the meta of several edges", () => {
  const tetra = readKdmMesh(fixtureBytes("tetrahedron"));
  const seams = readKdmMesh(fixtureBytes("seams"));
  const meshes: Record<string, typeof tetra> = { "m/t": tetra, "m/s": seams };
  const q = { mesh: (key: string) => meshes[key] ?? null, edgeStraight: (key: string, i: number) => isEdgeStraight(meshes[key]!, i) };
  const edges = (key: string, ids: ArrayLike<number>, n: number) => Array.from(ids).slice(0, n).map((id) => ({ bodyId: key, kind: "edge" as const, id }));
  it.each([
    ["three straight edges, whose mesh lengths are their own", edges("m/t", tetra.edgeIds, 3), "exact"],
    ["a polyline that bends among them", [...edges("m/t", tetra.edgeIds, 2), ...edges("m/s", seams.edgeIds, 1)], "display mesh"],
    ["two bent ones", edges("m/s", seams.edgeIds, 2), "display mesh"],
    ["an edge and a face", [...edges("m/t", tetra.edgeIds, 1), { bodyId: "m/t", kind: "face" as const, id: tetra.faceIds[0]! }], "display mesh"],
    ["an edge no mesh holds", [...edges("m/t", tetra.edgeIds, 1), { bodyId: "m/t", kind: "edge" as const, id: 999 }], "display mesh"],
  ])("%s", (_what, selection, meta) => {
    expect(geometrySource(selection, { kind: "idle" } as never, undefined, q).meta).toBe(meta);
  });
});

describe("inspector geometry from a measurement", () => {
  const tetra = readKdmMesh(fixtureBytes("tetrahedron"));
  const face = tetra.faceIds[0]!;
  const edge = tetra.edgeIds[0]!;
  const q: GeometryQueries = {
    mesh: () => tetra,
    faceArea: () => 1,
    edgeLength: () => 2,
    edgeClosed: () => false,
    volume: () => null,
    bodyName: () => "Tetra",
    vertexPoint: (r) => (r.id === 7 ? [12.5, -0.0001, 3] : null),
  };
  const f = { unit: "mm" as const, decimals: 2 };
  const faceRef = { bodyId: "m/t", kind: "face" as const, id: face };
  const result = (exact: boolean, a: object) => ({ kind: "result" as const, result: { exact, method: exact ? "brep" : "tessellation", warnings: [], a: { kind: "face", geometry: "plane", id: face, ...a } } });

  it.each([
    ["nothing measured yet", [faceRef], { kind: "loading" as const }, "display mesh", false],
    ["an exact answer", [faceRef], result(true, {}), "exact", true],
    ["an approximate answer", [faceRef], result(false, {}), "approx.", true],
    ["an answer for another face", [{ ...faceRef, id: face + 1000 }], result(true, {}), "display mesh", false],
    ["an answer that names no id", [faceRef], result(true, { id: undefined }), "exact", true],
    ["two faces", [faceRef, { ...faceRef, id: face + 1 }], result(true, {}), "display mesh", false],
  ])("the meta with %s", (_name, selection, state, meta, hasMeasured) => {
    const source = geometrySource(selection, state);
    expect([source.meta, source.measured !== null]).toEqual([meta, hasMeasured]);
  });

  it.each([
    ["the core's exact volume and area", { volume: 120, exact: true, area: 96 }, "exact"],
    ["a volume without a word on exactness", { volume: 120, area: 96 }, "exact"],
    ["the core's approximate volume", { volume: 120, exact: false, area: 96 }, "approx."],
    // Not mesh-only, but a shell left faces fitted as B-splines: not called exact.
    ["a fitted face left by a shell", { volume: 120, exact: true, area: 96, fit: 2e-5 }, "fitted within 2.0e-5 mm"],
    ["a coarser fit", { volume: 120, exact: true, area: 96, fit: 8.1e-4 }, "fitted within 8.1e-4 mm"],
    ["a mesh-only body with a fit", { volume: 120, exact: false, area: 96, fit: 2e-5 }, "approx."],
    ["no area from the core yet", { volume: 120, exact: true, area: null }, "display mesh"],
    ["no volume from the core", { volume: null, area: 96 }, "display mesh"],
    ["no record", null, "display mesh"],
  ])("the meta of one body with %s", (_name, record, meta) => {
    const body = { bodyId: "m/t", kind: "body" as const };
    expect(geometrySource([body], { kind: "idle" } as never, () => record).meta).toBe(meta);
    // Two bodies are summed from their meshes.
    expect(geometrySource([body, { ...body, bodyId: "m/u" }], { kind: "idle" } as never, () => record).meta).toBe("display mesh");
  });

  it("shows the measured face: its area first, surface, radius and a clean normal", () => {
    const plane = geometryRows([faceRef], q, f, { kind: "face", geometry: "plane", id: face, area: 50, normal: [-1e-14, 0, 1] });
    expect(plane.map((r) => r.slice(0, 2))).toEqual([["Area", "50 mm²"], ["Surface", "Planar face"], ["Normal", "0.000, 0.000, 1.000"], ["Triangles", expect.any(String)], ["Body", "Tetra"]]);
    expect(plane[0]![3]).toBe(true);
    const cylinder = Object.fromEntries(geometryRows([faceRef], q, f, { kind: "face", geometry: "cylinder", id: face, area: 50, radius: 4, diameter: 8 }));
    expect([cylinder.Surface, cylinder.Radius, cylinder.Diameter, cylinder.Normal]).toEqual(["Cylindrical face", "4 mm", "8 mm", undefined]);
    // Without a measurement the display mesh's area stands.
    expect(geometryRows([faceRef], q, f)[0]!.slice(0, 2)).toEqual(["Area", "1 mm²"]);
  });

  it.each([
    ["a measured plane", faceRef, { kind: "face", geometry: "plane", id: face, area: 1256.637 }, `Face ${face} · plane · 1,256.64 mm² · Tetra`],
    ["a measured cylinder", faceRef, { kind: "face", geometry: "cylinder", id: face, area: 50 }, `Face ${face} · cylinder · 50 mm² · Tetra`],
    ["a face before its measurement", faceRef, null, `Face ${face} · 1 mm² · Tetra`],
    ["a face while another is measured", faceRef, { kind: "face", geometry: "sphere", id: face + 1000, area: 9 }, `Face ${face} · 1 mm² · Tetra`],
    ["a measured arc", { bodyId: "m/t", kind: "edge" as const, id: edge }, { kind: "edge", geometry: "arc", id: edge, length: 6.2832 }, `Edge ${edge} · arc · 6.28 mm · Tetra`],
    ["an edge on the display mesh", { bodyId: "m/t", kind: "edge" as const, id: edge }, null, `Edge ${edge} · 2 mm · Tetra`],
    ["a vertex", { bodyId: "m/t", kind: "vertex" as const, id: 7 }, null, "Vertex 7 · Tetra"],
    ["a body", { bodyId: "m/t", kind: "body" as const }, null, "Tetra"],
  ])("names %s by its number, kind and size, never as an id", (_name, ref, measured, title) => {
    expect(entityTitle(ref, q, f, measured as never)).toBe(title);
    // The geometry rows below it show no internal id either.
    expect(geometryRows([ref], q, f, measured as never).map((r) => r[0]).filter((l) => / id$/i.test(l))).toEqual([]);
  });

  it("gives a body the core's surface area, the one the mass properties show, not its mesh's", () => {
    const area = (record: { area?: number | null } | null) =>
      geometryRows([{ bodyId: "m/t", kind: "body" }], { ...q, bodyRecord: () => record }, f)[0]!.slice(0, 2);
    expect(area({ area: 31415.86 })).toEqual(["Surface area", "31,415.86 mm²"]);
    expect(area({ area: 1256.64 })).toEqual(["Surface area", "1,256.64 mm²"]);
    // Until the core's figure arrives (or without one) the display mesh's sum stands.
    expect(area({ area: null })).toEqual(["Surface area", formatArea(tetra.faceCount, f)]);
    expect(area(null)).toEqual(["Surface area", formatArea(tetra.faceCount, f)]);
  });

  it("shows the measured edge with its sweep only for arcs", () => {
    const ref = { bodyId: "m/t", kind: "edge" as const, id: edge };
    const arc = geometryRows([ref], q, f, { kind: "edge", geometry: "arc", id: edge, length: 6.2832, radius: 4, sweepDegrees: 90 });
    expect(arc.map((r) => r[0])).toEqual(["Length", "Curve", "Radius", "Diameter", "Sweep", "Closed", "Body"]);
    expect(Object.fromEntries(arc)).toMatchObject({ Length: "6.28 mm", Curve: "Arc", Sweep: "90°" });
    const circle = geometryRows([ref], q, f, { kind: "edge", geometry: "circle", id: edge, length: 25.13, radius: 4, sweepDegrees: 360 });
    expect(circle.map((r) => r[0])).not.toContain("Sweep");
  });

  it("gives a vertex its coordinates, X first, when the viewport has it", () => {
    const rows = geometryRows([{ bodyId: "m/t", kind: "vertex", id: 7 }], q, f);
    expect(rows).toEqual([["X", "12.5 mm", "12.5 mm", true], ["Y", "0 mm", "-0.0001 mm"], ["Z", "3 mm", "3 mm"], ["Body", "Tetra"]]);
    expect(geometryRows([{ bodyId: "m/t", kind: "vertex", id: 8 }], q, f).map((r) => r[0])).toEqual(["Body"]);
  });
});
