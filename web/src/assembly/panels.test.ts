import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { BomPanelModel, bomFooter, bomRows, densityChoices, excludedLine, InterferencePanelModel, interferenceStatus, kInterferenceColour, massText, pairTexts, preferredDensityId, volumeText, withPreferredFallback, type BomAnswer } from "./panels";
import { assembly } from "./test_fixtures";

const flush = () => new Promise((r) => setTimeout(r, 0));

function storeWith(name = "Gear box/rev B") {
  const store = createUiStore();
  store.getState().addModel({ modelId: "a1", name, kind: "assembly", bodies: [] });
  store.getState().setAssembly("a1", assembly([{ id: "c1" }, { id: "c2", bodies: 2 }, { id: "c3" }], { name }));
  return store;
}

const screws: BomAnswer = {
  items: [
    { item: 1, name: "Screw", quantity: 4, source: "part", path: "/p/screw.vtpt", volume: 318.5, mass: 2.5, components: ["c1", "c2", "c3", "c4"] },
    { item: 2, number: "2.1", name: "Housing", quantity: 1, source: "assembly", volume: 125000, mass: 1234.5678, level: 1, components: ["c5"] },
    { item: 3, name: "Motor", quantity: 1, source: "step", components: ["c6"] },
    { item: 4, name: "Odd", quantity: 1, source: "mystery", components: [] },
  ],
  totalComponents: 7,
  totalMass: 1244.5678,
  excluded: ["Bracket", "Pin"],
};

describe("BOM texts", () => {
  it("shows masses of the whole quantity and volumes in the fitting unit", () => {
    expect(bomRows(screws).map((r) => [r.number, r.indent, r.tag, r.tooltip, r.quantity, r.volume, r.mass])).toEqual([
      ["1", 0, "embedded", "/p/screw.vtpt", "4", "318.5 mm³", "10 g"],
      ["2.1", 12, "sub-assembly", "assembly", "1", "125.00 cm³", "1.235 kg"],
      ["3", 0, "STEP", "step", "1", "—", "—"],
      ["4", 0, "file", "mystery", "1", "—", "—"],
    ]);
    expect(bomFooter(screws)).toEqual({ label: "Total", quantity: "7", mass: "1.245 kg" });
    expect(excludedLine(screws)).toBe("Excluded (suppressed or failed): Bracket, Pin");
    expect([volumeText(999.96), volumeText(1000), massText(999.999), massText(12.3)]).toEqual(["1000.0 mm³", "1.00 cm³", "1000 g", "12.3 g"]);
  });

  it("offers each part's own material first, then the built-in densities and the custom one", () => {
    const choices = densityChoices({ customDensity: 1.5 });
    expect(choices[0]).toEqual({ id: "own", label: "Each part's own material", density: null });
    expect(choices[1]!.label).toBe("Steel (carbon) · 7.85 g/cm³");
    expect(choices.at(-1)).toEqual({ id: "custom", label: "Custom (1.5 g/cm³)", density: 1.5 });
    expect([preferredDensityId({ material: "brass" }), preferredDensityId({ material: "custom" }), preferredDensityId({ material: "unobtainium" })]).toEqual(["brass", "custom", "steel"]);
  });

  it("weighs only the parts without a material of their own with the preferred one, and names each row's material", () => {
    const own: BomAnswer = {
      items: [
        { item: 1, name: "Plate", quantity: 2, source: "part", volume: 1000, mass: 2.7, material: "Aluminium 6061-T6", components: ["c1", "c2"] },
        { item: 2, name: "Pin", quantity: 3, source: "part", volume: 100, components: ["c3", "c4", "c5"] },
        { item: 3, name: "Motor", quantity: 1, source: "step", components: ["c6"] },
      ],
      totalComponents: 6,
    };
    const answer = withPreferredFallback(own, { material: "brass", customDensity: 1 });
    expect(bomRows(answer).map((r) => [r.mass, r.material])).toEqual([["5.4 g", "Aluminium 6061-T6"], ["2.55 g", "Brass (preferred)"], ["—", "—"]]);
    expect(answer.totalMass).toBeUndefined();
    const weighed = withPreferredFallback({ ...own, items: own.items.slice(0, 2) }, { material: "brass", customDensity: 1 });
    expect(weighed.totalMass).toBeCloseTo(2 * 2.7 + 3 * 0.85, 9);
    expect(withPreferredFallback(own, { material: "custom", customDensity: 2 }).items[1]).toMatchObject({ mass: 0.2, material: "Custom (2 g/cm³) (preferred)" });
    // A chosen density weighs every row, and every row says so.
    const steel = densityChoices({ customDensity: 1 })[1]!;
    expect(bomRows(own, steel).map((r) => r.material)).toEqual([steel.label, steel.label, steel.label]);
  });
});

describe("BOM panel", () => {
  it("asks again for a new density, revision or structure and keeps only the newest answer", async () => {
    const store = storeWith();
    const asked: Array<[number | null, string, (v: unknown) => void]> = [];
    const model = new BomPanelModel("a1", { store, bom: (_m, d, s) => new Promise((r) => asked.push([d, s, r])), download: () => undefined, clipboard: null });
    void model.refresh();
    void model.refresh();
    void model.choose({ densityId: "aluminum", structure: "flat" });
    expect(asked.map(([d, s]) => [d, s])).toEqual([[null, "top"], [2.7, "flat"]]);
    asked[1]![2](screws);
    asked[0]![2]({ items: [], totalComponents: 0 });
    await flush();
    expect(model.answer?.totalComponents).toBe(7);
    store.getState().setAssembly("a1", assembly([{ id: "c1" }], { revision: 2 }));
    void model.refresh();
    expect(asked).toHaveLength(3);
  });

  it("copies, saves through the shell, and falls back to a download", async () => {
    const store = storeWith();
    const copied: string[] = [];
    const downloads: string[][] = [];
    const saved: string[] = [];
    const deps = {
      store,
      bom: async () => screws,
      download: (n: string, _t: string, type: string) => void downloads.push([n, type]),
      clipboard: { writeText: async (t: string) => void copied.push(t) },
    };
    const withShell = new BomPanelModel("a1", { ...deps, saveTextFile: async (n: string) => (saved.push(n), { path: `/out/${n}` }) });
    await withShell.refresh();
    await withShell.copy();
    await withShell.save();
    expect(copied[0]!.split("\r\n")[1]).toBe("1,Screw,4,part,/p/screw.vtpt,318.500,2.500,10.000,c1 c2 c3 c4");
    expect(saved).toEqual(["Gear-box-rev-B-bom.csv"]);
    expect(store.getState().toasts.map((t) => [t.title, t.message, t.timeoutMs])).toEqual([
      ["BOM copied as CSV", undefined, 2500],
      ["BOM saved", "/out/Gear-box-rev-B-bom.csv", 3500],
    ]);
    const browser = new BomPanelModel("a1", { ...deps, clipboard: null });
    await browser.refresh();
    await browser.save();
    await browser.copy();
    expect(downloads).toEqual([["Gear-box-rev-B-bom.csv", "text/csv"]]);
    expect(store.getState().toasts.at(-1)!.title).toBe("Clipboard not available");
  });

  it("stays silent for a cancelled chooser and reports other save failures", async () => {
    const store = storeWith();
    let failure: unknown = { code: "cancelled", message: "no file chosen" };
    const model = new BomPanelModel("a1", {
      store,
      bom: async () => screws,
      saveTextFile: async () => {
        throw failure;
      },
      download: () => undefined,
      clipboard: null,
    });
    await model.refresh();
    await model.save();
    expect(store.getState().toasts).toEqual([]);
    failure = { code: "io", message: "read-only folder" };
    await model.save();
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([["Could not save the BOM", "read-only folder"]]);
  });
});

describe("interference panel", () => {
  const report = {
    pairs: [
      { a: "c1", b: "c2", aName: "Base", bName: "Shaft", volume: 1500, depth: 0.456, bbox: { min: [0, 0, 0], max: [1, 1, 1] } },
      { a: "c2", b: "c3", aName: "Shaft", bName: "Cap", volume: 2.25, depth: 1, bbox: { min: [5, 5, 5], max: [6, 6, 6] } },
    ],
    checkedPairs: 3,
    ms: 12.6,
  };

  function setup(answer: unknown = report) {
    const store = storeWith();
    store.getState().setBodyColor("a1/c1/b0", "#111111");
    const colours = new Map<string, string>();
    const fits: unknown[] = [];
    let next = answer;
    const model = new InterferencePanelModel("a1", {
      store,
      interference: async () => next,
      setBodyColor: (k, c) => void colours.set(k, c),
      fitBox: (b) => void fits.push(b),
    });
    return { store, model, colours, fits, answer: (v: unknown) => (next = v) };
  }

  it("colours every interfering component, then only the chosen pair, and restores on close", async () => {
    const t = setup();
    expect(interferenceStatus(null)).toBe("Checking…");
    await t.model.refresh();
    expect(interferenceStatus(t.model.answer)).toBe("3 pairs checked · 13 ms");
    expect(pairTexts(report.pairs[0]! as Parameters<typeof pairTexts>[0])).toEqual({ title: "Base ↔ Shaft", detail: "1.50 cm³ · 0.46 mm deep" });
    expect([...t.colours.values()].every((c) => c === kInterferenceColour)).toBe(true);
    expect([...t.colours.keys()].sort()).toEqual(["a1/c1/b0", "a1/c2/b0", "a1/c2/b1", "a1/c3/b0"]);
    t.model.click(0);
    expect(t.fits).toEqual([{ min: [-10, -10, -10], max: [11, 11, 11] }]);
    expect(t.colours.get("a1/c3/b0")).toBe("#c3ccd6");
    expect(t.colours.get("a1/c1/b0")).toBe(kInterferenceColour);
    t.model.click(0);
    expect(t.model.selected).toBeNull();
    expect(t.colours.get("a1/c3/b0")).toBe(kInterferenceColour);
    t.model.close();
    expect(Object.fromEntries(t.colours)).toEqual({ "a1/c1/b0": "#111111", "a1/c2/b0": "#c3ccd6", "a1/c2/b1": "#c3ccd6", "a1/c3/b0": "#c3ccd6" });
  });

  it("colours nothing without overlaps and rechecks only on a new revision", async () => {
    const t = setup({ pairs: [], checkedPairs: 1, ms: 0.4 });
    await t.model.refresh();
    await t.model.refresh();
    expect(interferenceStatus(t.model.answer)).toBe("1 pair checked · 0 ms");
    expect(t.colours.size).toBe(0);
    t.answer(report);
    t.store.getState().setAssembly("a1", assembly([{ id: "c1" }, { id: "c2" }, { id: "c3" }], { revision: 9 }));
    await t.model.refresh();
    expect(t.model.answer!.pairs).toHaveLength(2);
    // A failed check leaves no answer and no red bodies until the next one succeeds.
    t.answer(null);
    await t.model.check();
    expect(interferenceStatus(t.model.answer)).toBe("Checking…");
    expect([...t.colours.values()].filter((c) => c === kInterferenceColour)).toEqual([]);
  });
});
