import { describe, expect, it } from "vitest";
import { defaultPreferences } from "./defaults";
import { loadPreferences, massDensity, normalizeCustomMaterials, normalizePreferences } from "./preferences";
import { pick, seededRandom } from "../testing/fuzz";

describe("preference normalisation", () => {
  it.each([
    [{ units: "furlong" }, { units: "mm" }],
    [{ decimals: 9.7 }, { decimals: 6 }],
    [{ decimals: 2.5 }, { decimals: 3 }],
    [{ decimals: "2" }, { decimals: 2 }],
    [{ navPreset: "legacy-preset" }, { navPreset: "classic" }],
    [{ navPreset: "right-drag-orbit" }, { navPreset: "right-drag-orbit" }],
    [{ customDensity: 100 }, { customDensity: 25 }],
    [{ autosaveSeconds: -5 }, { autosaveSeconds: 0 }],
    [{ autosaveSeconds: Infinity }, { autosaveSeconds: 60 }],
    [{ silhouettes: "yes" }, { silhouettes: true }],
    [{ mouseGestures: 6 }, { mouseGestures: 4 }],
    [{ viewTransition: 5 }, { viewTransition: 2 }],
    [{ arrowStepDeg: 0 }, { arrowStepDeg: 0.5 }],
    [{ material: "unobtainium" }, { material: "steel" }],
    [{ keymap: { preset: "old-keys", overrides: { "view.fit": ["F"], "a": ["1", "2", "3", "4", "5"], "b": [""], "c": "F" } } }, { keymap: { preset: "classic", overrides: { "view.fit": ["F"] } } }],
  ])("%j normalises to include %j", (stored, expected) => {
    expect(normalizePreferences(stored)).toMatchObject(expected);
  });

  it("drops unknown keys and turns any non-object into the defaults", () => {
    expect(Object.keys(normalizePreferences({ extra: 1 }))).toEqual(Object.keys(defaultPreferences()));
    expect(normalizePreferences(null)).toEqual(defaultPreferences());
    expect(normalizePreferences([1, 2])).toEqual(defaultPreferences());
  });

  it("keeps valid custom materials, names ids, lets later ones replace earlier ones and keeps the last 100", () => {
    expect(
      normalizeCustomMaterials([
        { name: "Oak Wood", density: 0.75 },
        { id: "custom_x", name: "X", density: 2 },
        { id: "bad id", name: "Y", density: 2 },
        { name: "Z", density: 0 },
        { id: "custom_x", name: "X2", density: 3, youngsModulus: 70, appearance: [] },
        "steel",
      ]),
    ).toEqual([
      { id: "custom_oak_wood", name: "Oak Wood", category: "custom", density: 0.75 },
      { id: "custom_y", name: "Y", category: "custom", density: 2 }, // an invalid id is made again from the name
      { id: "custom_x", name: "X2", category: "custom", density: 3, youngsModulus: 70 },
    ]);
    const many = Array.from({ length: 130 }, (_, i) => ({ id: `custom_m${i}`, name: `M${i}`, density: 1 }));
    const kept = normalizeCustomMaterials(many);
    expect(kept.length).toBe(100);
    expect(kept[0]!.id).toBe("custom_m30");
  });

  it("uses the custom density or the material's, and the defaults when loading fails", async () => {
    expect(massDensity({ ...defaultPreferences(), material: "custom", customDensity: 3 })).toBe(3);
    expect(massDensity({ ...defaultPreferences(), material: "aluminum" })).toBe(2.7);
    await expect(loadPreferences(async () => { throw new Error("no file"); })).resolves.toEqual(defaultPreferences());
    await expect(loadPreferences(async () => ({ theme: "dark", units: 5 }))).resolves.toMatchObject({ theme: "dark", units: "mm" });
  });

  it("always yields a valid record from random stored values", () => {
    const random = seededRandom(41104);
    const keys = Object.keys(defaultPreferences());
    const values: unknown[] = [null, true, -1, 0, 0.5, 7, 1e308, NaN, "", "mm", "dark", "on", "custom", "classic", [], {}, { preset: "single-key", overrides: { x: ["A"] } }, [{ name: "n", density: 1 }]];
    for (let i = 0; i < 2000; i++) {
      const stored: Record<string, unknown> = {};
      for (let k = Math.floor(random() * 6); k > 0; k--) stored[random() < 0.9 ? pick(random, keys) : "junk"] = pick(random, values);
      const p = normalizePreferences(stored);
      expect(Object.keys(p)).toEqual(keys);
      expect(normalizePreferences(p)).toEqual(p);
      expect(Number.isInteger(p.decimals) && p.decimals >= 0 && p.decimals <= 6).toBe(true);
      expect(p.customDensity >= 0.001 && p.customDensity <= 25).toBe(true);
    }
  });
});
