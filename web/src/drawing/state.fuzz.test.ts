import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { kBracketRaw } from "./fixture";
import { itemPath, pickAt } from "./canvas_math";
import { readDrawingState } from "./state";

const junk = [null, 0, -1, 1e308, "x", "", true, [], {}, [1], [1, 2, 3], [NaN, 0], ["a", "b"], { k: "line" }, { id: 7 }];

/** Replaces, drops or adds one member somewhere inside the value. */
function mutate(random: () => number, value: any): any {
  if (value === null || typeof value !== "object" || random() < 0.15) return pick(random, junk);
  const copy: any = Array.isArray(value) ? value.slice() : { ...value };
  const keys = Object.keys(copy);
  if (keys.length === 0) return copy;
  const key = pick(random, keys);
  const roll = random();
  if (roll < 0.1 && !Array.isArray(copy)) delete copy[key];
  else if (roll < 0.15) copy[`extra${Math.floor(random() * 3)}`] = pick(random, junk);
  else copy[key] = mutate(random, copy[key]);
  return copy;
}

describe("the drawing state reader under mutated answers", () => {
  it("reads or refuses with a sentence, and whatever it reads can be drawn and picked", () => {
    const random = seededRandom(41170);
    let read = 0;
    for (let iteration = 0; iteration < 3000; iteration++) {
      let value: any = kBracketRaw;
      const edits = 1 + Math.floor(random() * 3);
      for (let i = 0; i < edits; i++) value = mutate(random, value);
      const result = readDrawingState(value);
      if (!result.ok) {
        expect(result.error, `iteration ${iteration}`).toMatch(/^invalid drawing state: \S/);
        continue;
      }
      read++;
      for (const sheet of result.state.sheets) {
        for (const item of sheet.items) {
          const d = itemPath(item);
          if (d !== null) expect(d).not.toMatch(/NaN|Infinity/);
        }
        pickAt(sheet, [random() * sheet.width, random() * sheet.height], 0.5 + random() * 4);
      }
    }
    expect(read).toBeGreaterThan(100);
  });
});

describe("drawing change events under random payloads", () => {
  it("never throw and never add a drawing state that the reader refused", async () => {
    const { FakeHost } = await import("../bridge/fake_host");
    const { createModelSource } = await import("../bridge/model_source");
    const { createUiStore } = await import("../store/ui_store");
    const { DrawingController } = await import("./controller");
    const random = seededRandom(41118);
    const host = new FakeHost({ get_drawing: () => mutate(random, kBracketRaw) });
    const store = createUiStore();
    store.getState().addModel({ modelId: "m7", name: "D", kind: "drawing", bodies: [] });
    const controller = new DrawingController({ source: createModelSource(host), store, syncModels: async () => undefined });
    for (let iteration = 0; iteration < 300; iteration++) {
      const payload = mutate(random, { modelId: "m7", summary: { modelId: "m7", name: "D", kind: "drawing", bodies: [] }, revision: 1, source: "Claude" });
      await controller.onDrawingChanged(payload);
      await controller.onModelChanged(mutate(random, { modelId: "m2" }));
      const state = store.getState().drawings.m7;
      if (state !== undefined) expect(readDrawingState(state).ok).toBe(true);
      for (const m of store.getState().models) expect([typeof m.name, Array.isArray(m.bodies)]).toEqual(["string", true]);
    }
  });
});
