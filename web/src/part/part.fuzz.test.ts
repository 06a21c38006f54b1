import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { createUiStore } from "../store/ui_store";
import { PartController } from "./part_controller";
import { changeSummary, featureBodies, type PartReport } from "./part_state";
import { dragTarget } from "./depth_handle";
import { normaliseCustomMaterials } from "../store/materials";

const junk = [undefined, null, 0, -1, 3, 1e308, Number.NaN, "", "x", "@start", [], {}, [1, 2], { id: "f1" }, true];

function randomFeature(random: () => number) {
  return {
    id: pick(random, ["f1", "f2", "f3", "", "s"]),
    type: pick(random, ["sketch", "extrude", "hole", "mirror", "box", "fillet", "weird", undefined]),
    name: pick(random, junk),
    suppressed: pick(random, junk),
    sketch: pick(random, ["s", "f1", undefined, 5]),
    distance: pick(random, junk),
    depth: pick(random, junk),
    direction: pick(random, ["reverse", "symmetric", undefined, 7]),
    plane: pick(random, [{ base: "XY", offset: pick(random, junk) }, { ref: "s" }, null, "XY"]),
    points: pick(random, [[[1, 2]], [], null, [[null]]]),
    features: pick(random, [["f1"], null, "f1"]),
    operation: pick(random, ["new", undefined, 1]),
  };
}

function randomState(random: () => number) {
  const features = Array.from({ length: Math.floor(random() * 5) }, () => randomFeature(random));
  return {
    document: pick(random, [{ name: pick(random, junk), features, parameters: pick(random, [[{ name: "w", value: pick(random, junk) }], [], null]) }, null, "doc", { features: "nope" }]),
    report: pick(random, [
      { revision: Math.floor(random() * 5), features: features.map((f) => ({ id: f.id, status: pick(random, ["ok", "error", "skipped"]), message: pick(random, junk) })), bodies: pick(random, [[{ bodyId: "b", meshPath: "m", bbox: null }], [], null]) },
      null,
      { revision: "3" },
    ]),
  };
}

describe("part logic under random shell answers", () => {
  it("adopts any change event without throwing and never goes back in revision", () => {
    const random = seededRandom(41155);
    const store = createUiStore();
    const controller = new PartController({
      store,
      source: { newPart: async () => ({}), getDocument: async () => ({}), applyOperations: async () => ({}), undo: async () => ({}), redo: async () => ({}) },
      meshes: { loadPartMeshes: async () => true },
    });
    let highest = -1;
    for (let i = 0; i < 3000; i++) {
      const state = randomState(random);
      const event = { modelId: pick(random, ["p", "q", 4, undefined]), kind: pick(random, ["part", "assembly", undefined]), source: pick(random, junk), ...state };
      try {
        controller.onModelChanged(event as never);
      } catch (error) {
        throw new Error(`iteration ${i} ${JSON.stringify(event)}: ${String(error)}`);
      }
      const stored = (store.getState().parts.p?.report as PartReport | undefined)?.revision;
      if (typeof stored === "number") {
        expect(stored).toBeGreaterThanOrEqual(highest);
        highest = stored;
      }
    }
  });

  it("summarises, maps bodies and finds handle targets on random documents", () => {
    const random = seededRandom(41116);
    for (let i = 0; i < 2000; i++) {
      const a = randomState(random);
      const b = randomState(random);
      const docA = (a.document && typeof a.document === "object" ? a.document : {}) as never;
      const docB = (b.document && typeof b.document === "object" ? b.document : {}) as never;
      const report = (b.report && typeof b.report === "object" ? b.report : { revision: 0 }) as never;
      expect(() => changeSummary(random() < 0.2 ? null : docA, docB)).not.toThrow();
      expect(() => featureBodies(docB, report)).not.toThrow();
      expect(() => dragTarget({ document: docB, report, selectedFeatureId: pick(random, ["f1", "f2", "s", null]), selectedFace: random() < 0.3 ? { normal: [0, 0, 1], point: [0, 0, 10] } : null })).not.toThrow();
    }
  });
});

describe("custom materials from stored preferences", () => {
  it("never throws and always yields valid entries on mutated input", () => {
    const random = seededRandom(161);
    const values = [undefined, null, "", " a ", "custom_ok", 0, -1, 1e-7, 5, 31, Number.NaN, {}, [], { color: "red", opacity: 2 }];
    for (let i = 0; i < 2000; i++) {
      const raw = Array.from({ length: 1 + Math.floor(random() * 4) }, () => ({ id: pick(random, values), name: pick(random, values), density: pick(random, values), appearance: pick(random, values) }));
      for (const m of normaliseCustomMaterials(raw)) {
        expect(m.name.trim()).not.toBe("");
        expect(m.density > 0 && m.density <= 30).toBe(true);
        expect(m.id).toMatch(/^custom_[a-z0-9_]{1,60}$/);
      }
    }
  });
});
