import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../../bridge/model_source";
import { clampPanelWidth, densityOf, exactFigureRows, exactRows, exactTarget, highlightSplit, massBodies, massView, searchModels, selectionTotals } from "./mass";

const mm = { unit: "mm" as const, decimals: 2 };
const model = (modelId: string, bodies: Array<Record<string, unknown>>): ModelSummary =>
  ({ modelId, name: modelId.toUpperCase(), kind: "part", bodies: bodies.map((b, i) => ({ bodyId: `b${i}`, name: `Body ${i}`, meshPath: "", ...b })) }) as ModelSummary;

describe("mass properties", () => {
  it("counts an open body out and weighs the closed one with the chosen density", () => {
    const models = [model("m", [{ volume: 1000, bbox: { min: [0, 0, 0], max: [10, 10, 10] } }, { bbox: { min: [0, 0, 0], max: [20, 5, 1] } }])];
    const sel = massBodies([], models, "m");
    expect(sel.caption).toBe("All bodies · M");
    const v = massView(sel, { material: "aluminum", customDensity: 1 }, mm);
    expect(v.mass).toBeCloseTo(2.7);
    expect(v.excluded).toBe("1 open body excluded.");
    expect(v.rows).toEqual([
      { label: "Material", value: "No material" },
      { label: "Density", value: "2.7 g/cm³" },
      { label: "Mass", value: "2.70 g", large: true },
      { label: "Volume", value: "1,000 mm³" },
      { label: "Bounding box", value: "20 × 10 × 10 mm" },
    ]);
  });

  it("shows the shell's material and mass when every body has them, mixed materials by their mean density", () => {
    const models = [
      model("m", [
        { volume: 1000, mass: 7.85, material: { name: "Steel", density: 7.85 } },
        { volume: 1000, mass: 2.7, material: { name: "Aluminium", density: 2.7 } },
      ]),
      model("n", []),
    ];
    const sel = massBodies([{ bodyId: "m/b0", kind: "face", id: 1 }, { bodyId: "m/b0", kind: "body" }, { bodyId: "m/b1", kind: "edge", id: 2 }], models, "m");
    expect(sel.caption).toBe("2 selected bodies");
    const v = massView(sel, { material: "steel", customDensity: 1 }, mm);
    expect(v.rows.slice(0, 3)).toEqual([
      { label: "Material", value: "Mixed" },
      { label: "Density", value: "5.275 g/cm³" },
      { label: "Mass", value: "10.55 g", large: true },
    ]);
  });

  it("says beside the figures that a mesh-only body's are approximate", () => {
    const models = [model("m", [{ volume: 522207.46, exact: false, bbox: { min: [-50, -50, -50], max: [50, 50, 50] } }]), model("p", [{ volume: 1000, exact: true }])];
    const v = massView(massBodies([{ bodyId: "m/b0", kind: "body" }], models, "m"), { material: "steel", customDensity: 1 }, mm);
    expect(v.rows.find((r) => r.label === "Volume")!.value).toBe("522,207.46 mm³ · approximate (from the display mesh)");
    expect(v.rows.find((r) => r.label === "Mass")!.value).toMatch(/ · approximate \(from the display mesh\)$/);
    const exact = massView(massBodies([{ bodyId: "p/b0", kind: "body" }], models, "p"), { material: "steel", customDensity: 1 }, mm);
    expect(exact.rows.find((r) => r.label === "Volume")!.value).toBe("1,000 mm³");
  });

  it("weighs only the active document: another one's selected body or bodies are never shown under its name", () => {
    const models = [model("sphere", [{ volume: 523596.45 }]), model("box", [{ volume: 30429.2 }, { volume: 100 }])];
    const left = massBodies([{ bodyId: "sphere/b0", kind: "body" }], models, "box");
    expect(left.caption).toBe("All bodies · BOX");
    expect(massView(left, { material: "steel", customDensity: 1 }, mm).volume).toBeCloseTo(30529.2);
    const mixed = massBodies([{ bodyId: "sphere/b0", kind: "body" }, { bodyId: "box/b1", kind: "body" }], models, "box");
    expect([mixed.caption, mixed.bodies.map((b) => b.key)]).toEqual(["1 selected body", ["box/b1"]]);
    expect(massBodies([], models, null)).toEqual({ bodies: [], caption: "All bodies" });
  });

  it.each([
    ["brass", 1, 8.5],
    ["unobtainium", 1, 7.85],
    ["custom", 40, 25],
    ["custom", 0, 0.001],
  ])("density of %s (custom %s) is %s", (material, custom, density) => {
    expect(densityOf(material, custom).density).toBe(density);
  });
});

describe("the core's exact figures", () => {
  const two = [model("m", [{ volume: 1 }, { volume: 2 }]), model("n", [{ volume: 3 }])];
  it.each<[string, Array<{ bodyId: string }>, string[], { modelId: string; bodyId: string | null } | null]>([
    ["one model, nothing selected: the whole model", [], ["m"], { modelId: "m", bodyId: null }],
    ["one selected body", [{ bodyId: "m/b1" }], ["m", "n"], { modelId: "m", bodyId: "b1" }],
    ["two selected bodies: none (the core answers one body or all)", [{ bodyId: "m/b0" }, { bodyId: "m/b1" }], ["m"], null],
    ["two models open, nothing selected: the active one", [], ["m", "n"], { modelId: "m", bodyId: null }],
  ])("%s", (_what, selection, open, target) => {
    const models = two.filter((m) => open.includes(m.modelId));
    const sel = massBodies(selection.map((r) => ({ kind: "body", ...r })) as never, models, "m");
    expect(exactTarget(sel, selection.length > 0)).toEqual(target);
  });

  it("shows the core's exact volume in place of a mesh figure, and the mass from it", () => {
    // A ball known to the card only by its mesh, measured exactly by the core.
    const ball = [model("m", [{ volume: 522207.46, exact: false }])];
    const view = massView(massBodies([], ball, "m"), { material: "steel", customDensity: 1 }, mm);
    const rows = exactFigureRows(view, { volume: 523598.78, area: 31415.93 }, mm, 7.85);
    expect(rows.find((r) => r.label === "Volume")!.value).toBe("523,598.78 mm³");
    expect(rows.find((r) => r.label === "Mass")!.value).toBe("4.110 kg");
    // With the shell's materials the core's own mass stands; without one the records' mass stays.
    const weighed = massView(massBodies([], [model("m", [{ volume: 1000, exact: false, material: { name: "Steel", density: 7.85 }, mass: 7.85 }])], "m"), { material: "steel", customDensity: 1 }, mm);
    expect(exactFigureRows(weighed, { volume: 1001, mass: 7.858 }, mm, 7.85).find((r) => r.label === "Mass")!.value).toBe("7.86 g");
    expect(exactFigureRows(weighed, { volume: 1001 }, mm, 7.85)).toEqual([...weighed.rows.slice(0, 3), { label: "Volume", value: "1,001 mm³" }, weighed.rows[4]]);
    // An approximate answer, or one without a volume, changes nothing.
    expect(exactFigureRows(view, { volume: 523598.78, exact: false }, mm, 7.85)).toEqual(view.rows);
    expect(exactFigureRows(view, { area: 1 }, mm, 7.85)).toEqual(view.rows);
    expect(exactFigureRows(view, null, mm, 7.85)).toEqual(view.rows);
  });

  it("adds the surface area and the centre of mass in the display unit, and nothing of a refusal", () => {
    expect(exactRows({ area: 2200, centerOfMass: [10, 5, 2.5], volume: 6000 }, { unit: "cm", decimals: 2 })).toEqual([
      { label: "Surface area", value: "22 cm²" },
      { label: "Center of mass", value: "1, 0.5, 0.25 cm" },
    ]);
    expect(exactRows(null, mm)).toEqual([]);
    expect(exactRows({ area: Number.NaN, centerOfMass: [1, 2] }, mm)).toEqual([]);
  });
});

describe("selection totals", () => {
  const info = (r: { kind: string; id?: number }) =>
    r.kind === "face" ? { ref: r as never, index: 0, area: 10 } : r.kind === "edge" ? { ref: r as never, index: 0, length: 4, closed: true } : r.kind === "body" ? { ref: r as never, index: -1, area: 100 } : null;
  it("sums face areas before body areas, edge lengths, and tells a single edge's closure", () => {
    expect(selectionTotals([{ bodyId: "k", kind: "face", id: 1 }, { bodyId: "k", kind: "face", id: 2 }, { bodyId: "k", kind: "body" }], info)).toEqual({ faces: 2, edges: 0, bodies: 1, area: 20 });
    expect(selectionTotals([{ bodyId: "k", kind: "body" }, { bodyId: "k", kind: "vertex", id: 3 }], info)).toEqual({ faces: 0, edges: 0, bodies: 1, area: 100 });
    expect(selectionTotals([{ bodyId: "k", kind: "edge", id: 1 }], info)).toEqual({ faces: 0, edges: 1, bodies: 0, length: 4, closed: true });
  });
});

describe("panel helpers", () => {
  const models = [
    { name: "Bracket", bodies: [{ name: "Plate" }, { name: "Rib" }] },
    { name: "Housing", bodies: [{ name: "Shell" }, { name: "Rib insert" }] },
  ];
  it("keeps a matching model whole and only the matching bodies of others", () => {
    expect(searchModels(models, "")).toEqual(models);
    expect(searchModels(models, "BRACK")).toEqual([models[0]]);
    expect(searchModels(models, "rib")).toEqual([
      { name: "Bracket", bodies: [{ name: "Rib" }] },
      { name: "Housing", bodies: [{ name: "Rib insert" }] },
    ]);
    expect(searchModels(models, "zzz")).toEqual([]);
    expect(highlightSplit("Rib insert", "INS")).toEqual({ before: "Rib ", match: "ins", after: "ert" });
  });

  it("clamps a side panel between its limits and what the container leaves", () => {
    expect(clampPanelWidth(500, 240, 480, 1200, 300)).toBe(480);
    expect(clampPanelWidth(500, 240, 480, 900, 300)).toBe(280);
    expect(clampPanelWidth(200, 240, 480, 1200, 300)).toBe(240);
  });
});
