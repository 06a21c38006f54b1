import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appearanceError, appearanceOperations, appearanceTarget, applyPatch, captureFileName, captureSize, customMaterialFromForm, finishPatch, groupMaterials,
  lookupMaterial, materialLabel, materialOperations, normaliseCustomMaterials, parseColour, PendingAppearance, saveCustomMaterial, searchMaterials, targetLabel,
  targetLook, previewLooks, hasOwnAppearance,
} from "./materials";

describe("colours and patches", () => {
  it.each([
    [" Navy ", "#1a237e"],
    ["GRAY", "#8a8f96"],
    ["#ABC", "#aabbcc"],
    ["1e5bd8", "#1e5bd8"],
    ["#12345", null],
    ["mauve", null],
  ])("%s is %s", (text, colour) => expect(parseColour(text)).toBe(colour));

  it("applies a finish's presets first, then colour, clamped numbers and name", () => {
    expect(applyPatch({ color: "#000000", roughness: 0.9, metalness: 0.2 }, { finish: "glossy", color: "red", metalness: 4, opacity: Number.NaN, name: "  Paint " })).toEqual({
      color: "#c62828", finish: "glossy", roughness: 0.2, clearcoat: 1, clearcoatRoughness: 0.05, anisotropy: 0, metalness: 1, name: "Paint",
    });
    expect(finishPatch("glossy")).toEqual({ finish: "glossy", roughness: null, clearcoat: null });
  });

  it.each([
    [{ color: "bleu" }, `invalid colour 'bleu': use "#rrggbb"`],
    [{ roughness: 1.2 }, "appearance roughness must be between 0 and 1"],
    [{ opacity: 0 }, "opacity 0 makes the body invisible"],
    [{ color: "red", opacity: 0.4 }, null],
  ])("%o", (a, error) => expect(appearanceError(a)).toBe(error));
});

describe("library", () => {
  it.each([
    ["Aluminum", ["aluminium_6061", "aluminium_7075"]],
    ["fiber", ["carbon_fibre"]],
    ["delrin", ["pom"]],
    ["", null],
  ])("searching %s", (q, ids) => {
    const found = searchMaterials(q).map((m) => m.id);
    if (ids) expect(found).toEqual(ids);
    else expect(found).toHaveLength(22);
  });

  it("looks up by id, name or alias and labels stored materials", () => {
    expect(lookupMaterial("Stainless Steel")?.id).toBe("stainless_304");
    expect(lookupMaterial("Ti-6Al-4V (grade 5)")).toBeNull();
    expect(materialLabel("pla")).toBe("PLA");
    expect(materialLabel("unobtainium")).toBe("unobtainium");
    expect(materialLabel(null)).toBe("No material");
    expect(groupMaterials(searchMaterials("steel")).map((g) => g.heading)).toEqual(["Metals"]);
  });
});

describe("custom materials", () => {
  it("normalises entries: trimmed names, ids from names, bounded numbers, later ids replacing earlier", () => {
    const list = normaliseCustomMaterials([
      { name: "PU foam!", density: 0.05 },
      { name: "  ", density: 1 },
      { name: "Heavy", density: 31 },
      { id: "BAD ID", name: "x".repeat(90), density: 2, youngsModulus: 3000, appearance: { color: "teal", finish: "sparkly", opacity: 0 } },
      { id: "custom_pu_foam", name: "PU foam v2", density: 0.06, appearance: { color: "nope" } },
      "junk",
    ]);
    expect(list).toEqual([
      { id: `custom_${"x".repeat(50)}`, name: "x".repeat(80), category: "custom", density: 2, appearance: { color: "#00897b" } },
      { id: "custom_pu_foam", name: "PU foam v2", category: "custom", density: 0.06 },
    ]);
    expect(normaliseCustomMaterials(Array.from({ length: 130 }, (_, i) => ({ name: `m${i}`, density: 1 }))).map((m) => m.name).slice(0, 1)).toEqual(["m30"]);
  });

  it("builds the form's record and keeps one entry per id", () => {
    const m = customMaterialFromForm("PU foam!", "0.05", "#ff0000", false)!;
    expect(m).toEqual({ id: "custom_pu_foam", name: "PU foam!", category: "custom", density: 0.05, appearance: { color: "#ff0000", metalness: 0, roughness: 0.5 } });
    expect(saveCustomMaterial(saveCustomMaterial([], m), m)).toHaveLength(1);
    expect(customMaterialFromForm("x", "31", "#fff", true)).toBeNull();
    expect(customMaterialFromForm(" ", "1", "#fff", true)).toBeNull();
  });
});

describe("targets and operations", () => {
  const f = (bodyId: string, id: number, point: [number, number, number] | null) => ({ bodyId, kind: "face" as const, id, point });
  it("sends face picks as points when every face of the body has one, else sorted ids", () => {
    const both = appearanceTarget([f("b1", 7, [1.00049, 2, 3]), f("b1", 3, [4, 5, -0.0001])]);
    expect(targetLabel(both)).toBe("2 faces");
    expect(appearanceOperations(both, { color: "#c62828" })).toEqual([{ op: "set_appearance", body: "b1", faces: { near: [[1, 2, 3], [4, 5, 0]] }, appearance: { color: "#c62828" } }]);
    const one = appearanceTarget([f("b1", 7, [1, 2, 3]), f("b1", 3, null)]);
    expect(appearanceOperations(one, null)).toEqual([{ op: "set_appearance", body: "b1", faces: { ids: [3, 7] }, appearance: null }]);
    expect(materialOperations(one, "abs")).toEqual([{ op: "set_material", body: "b1", material: "abs" }]);
  });
  it.each([
    [[], "auto", "Whole part"],
    [[{ bodyId: "b1", kind: "edge", id: 1 }], "auto", "Body 2"],
    [[f("b0", 1, null)], "bodies", "Body 1"],
    [[{ bodyId: "b7", kind: "body" }], "auto", "1 body"],
    [[f("b1", 1, null), f("b2", 1, null)], "bodies", "2 bodies"],
    [[f("b1", 1, null)], "part", "Whole part"],
  ])("selection %o with %s is %s", (sel, choice, label) => {
    const names: Record<string, string> = { b0: "Body 1", b1: "Body 2", b7: " " };
    expect(targetLabel(appearanceTarget(sel as never, choice as never), (id) => names[id])).toBe(label);
  });
});

describe("pending appearance", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  it("sends one patch 450 ms after the last slider move, and drops it when the target changes", () => {
    const sent: unknown[] = [];
    const p = new PendingAppearance((patch) => sent.push(patch));
    p.follow("part@1");
    for (let t = 0; t < 2000; t += 100) {
      p.edit({ roughness: t / 2000 }, "debounced");
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(450);
    expect(sent).toEqual([{ roughness: 0.95 }]);
    p.edit({ metalness: 1 }, "debounced");
    p.follow("part@2");
    vi.advanceTimersByTime(1000);
    p.edit({ color: "#111111" }, "now");
    expect(sent).toEqual([{ roughness: 0.95 }, { color: "#111111" }]);
  });
});

describe("capture", () => {
  it("sizes and names the image", () => {
    expect(captureSize("viewport", [700, 500])).toEqual([1400, 1000]);
    expect(captureSize("custom", [1, 1], ["0", "9000"])).toEqual([16, 8192]);
    expect(captureSize("4k", [1, 1])).toEqual([3840, 2160]);
    expect(captureFileName("a/b:c")).toBe("a-b-c render.png");
    expect(captureFileName("   ")).toBe("Vantorel render.png");
    expect(captureFileName(null)).toBe("Vantorel render.png");
  });
});

describe("looks", () => {
  const bodies = [
    { bodyId: "b1", faceAppearances: [{ faceIds: [1, 2], appearance: { color: "#111111" } }] },
    { bodyId: "b2", appearance: { color: "#2e7d32", roughness: 0.3 } },
  ];
  const colours = { b1: "#abcdef" };
  it("shows the covering face look, else the body look, else the default with the display colour", () => {
    expect(targetLook({ kind: "faces", faces: { b1: [2] }, points: {} }, bodies, colours)).toEqual({ color: "#111111" });
    expect(targetLook({ kind: "faces", faces: { b1: [9] }, points: {} }, bodies, colours)).toMatchObject({ color: "#abcdef", roughness: 0.55 });
    expect(targetLook({ kind: "body", bodies: ["b2"] }, bodies, colours)).toEqual({ color: "#2e7d32", roughness: 0.3 });
  });
  it("previews faces as one new face look, taking them out of the others", () => {
    const looks = previewLooks({ kind: "faces", faces: { b1: [2, 3] }, points: {} }, bodies, colours, { color: "red" });
    expect(looks).toEqual([
      { bodyId: "b1", base: expect.objectContaining({ color: "#abcdef" }), faces: [{ faceIds: [1], appearance: { color: "#111111" } }, { faceIds: [2, 3], appearance: { color: "#c62828" } }] },
    ]);
    const part = previewLooks({ kind: "part" }, bodies, colours, { roughness: 0.9 });
    expect(part.map((l) => [l.base.roughness, l.faces.map((f) => f.appearance.roughness)])).toEqual([[0.9, [0.9]], [0.9, []]]);
  });
  it("offers Reset only for a target with an appearance of its own", () => {
    expect(hasOwnAppearance({ kind: "body", bodies: ["b2"] }, { bodyStyles: [{ body: "b1", material: "abs" }] }, bodies)).toBe(false);
    expect(hasOwnAppearance({ kind: "body", bodies: ["b1"] }, { bodyStyles: [{ body: "b1", appearance: { color: "#fff" } }] }, bodies)).toBe(true);
    expect(hasOwnAppearance({ kind: "faces", faces: { b1: [1] }, points: {} }, {}, bodies)).toBe(true);
    expect(hasOwnAppearance({ kind: "part" }, {}, bodies)).toBe(false);
  });
});
