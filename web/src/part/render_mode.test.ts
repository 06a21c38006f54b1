import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { kDefaultRenderSettings, RenderModeMemory } from "./render_mode";

describe("render mode", () => {
  it("starts from the defaults, remembers the last settings and ends when no model is left", () => {
    const store = createUiStore();
    const applied: unknown[] = [];
    const memory = new RenderModeMemory(store, (s) => applied.push(s));
    memory.enter();
    expect(store.getState().renderMode).toBeNull(); // nothing to render
    store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [] });
    const stop = memory.follow();
    memory.enter();
    expect(store.getState().renderMode).toEqual(kDefaultRenderSettings);
    memory.change({ environment: "outdoor", groundShadow: false });
    expect(memory.escape(true)).toBe(false);
    expect(memory.escape(false)).toBe(true);
    expect(store.getState().renderMode).toBeNull();
    memory.enter();
    expect(store.getState().renderMode).toMatchObject({ environment: "outdoor", groundShadow: false, background: "environment" });
    store.getState().removeModel("p");
    expect(store.getState().renderMode).toBeNull();
    expect(applied.at(-1)).toBeNull();
    stop();
  });
});
