import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource, type ModelSummary } from "../bridge/model_source";
import { fixtureBytes } from "../mesh/kdm_fixtures";
import { createUiStore } from "../store/ui_store";
import { ViewerEngine, type RendererLike } from "../viewport/viewer_engine";
import { linkViewport } from "./viewport_link";
import { RenderModeMemory } from "../part/render_mode";

const renderer = (): RendererLike => ({ domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} });
// The loaders take meshes in time slices of the page's clock, and a busy machine can end a slice after any step, so
// the page gets enough turns for every step of these small meshes to have its own.
const settle = async () => {
  for (let i = 0; i < 50; i++) await new Promise((r) => setTimeout(r, 0));
};
const summary = (revision: number, meshPath: string): ModelSummary => ({
  modelId: "m1", name: "Bracket", kind: "part", revision,
  bodies: [{ bodyId: "b1", name: "Body", meshPath }],
});

function setup(modeling = true) {
  const host = new FakeHost({ list_models: () => [summary(1, "m1/b1@1")] });
  const fetched: string[] = [];
  const full = createModelSource(host, async (url) => {
    fetched.push(url);
    return { ok: true, status: 200, arrayBuffer: async () => fixtureBytes(url.includes("%402") ? "seams" : "tetrahedron") };
  });
  // A source that cannot model, as a viewer-only shell offers it.
  const { newPart: _newPart, ...viewerOnly } = full;
  void _newPart;
  const source = modeling ? full : viewerOnly;
  const store = createUiStore();
  const engine = new ViewerEngine({ clientWidth: 640, clientHeight: 480, style: { position: "" }, appendChild: () => undefined }, {}, { createRenderer: renderer, requestFrame: () => 0, cancelFrame: () => {} });
  const link = linkViewport(engine, store, source);
  return { host, fetched, store, engine, link };
}

describe("the viewport joined to the page", () => {
  it("restores the shell's open models; without modeling it reloads a changed body and drops a late older summary", async () => {
    const { host, fetched, store, engine } = setup(false);
    await settle();
    expect(store.getState().models.map((m) => m.modelId)).toEqual(["m1"]);
    expect(engine.bodyIds()).toEqual(["m1/b1"]);
    expect(store.getState().stats).toMatchObject({ bodies: 1, triangles: 4 });
    host.emit("vantorel://model-changed", { modelId: "m1", kind: "part", summary: summary(2, "m1/b1@2"), source: "user" });
    await settle();
    expect(fetched).toEqual(["kmesh://localhost/m1%2Fb1%401", "kmesh://localhost/m1%2Fb1%402"]);
    expect(engine.getMesh("m1/b1")!.faceCount).toBe(1);
    expect(store.getState().models[0]!.revision).toBe(2);
    host.emit("vantorel://model-changed", { modelId: "m1", kind: "part", summary: summary(1, "m1/b1@1"), source: "user" });
    await settle();
    expect(fetched).toHaveLength(2);
    expect(store.getState().models[0]!.revision).toBe(2);
  });

  it("leaves part changes to the part controller when the source can model", async () => {
    const { host, fetched, store } = setup(true);
    await settle();
    host.emit("vantorel://model-changed", { modelId: "m1", kind: "part", summary: summary(2, "m1/b1@2"), source: "user" });
    await settle();
    expect(fetched).toEqual(["kmesh://localhost/m1%2Fb1%401"]);
    expect(store.getState().models[0]!.revision).toBe(1);
  });

  it("takes a closed model's bodies, selection and hover out of the scene, whichever way it closed", async () => {
    const { host, store, engine } = setup();
    await settle();
    host.answer("list_models", () => [summary(1, "m1/b1@1"), { modelId: "m2", name: "Other", kind: "part", bodies: [{ bodyId: "b1", name: "B", meshPath: "m2/b1@1" }] }]);
    host.emit("vantorel://open-event", { phase: "done", operationId: "op", ok: true, modelId: "m2", path: "/w/other.vtpt" });
    await settle();
    await settle();
    expect(engine.getStats()).toMatchObject({ bodies: 2, triangles: 8 });
    const face = engine.getMesh("m1/b1")!.faceIds[0]!;
    store.getState().setSelection([{ bodyId: "m1/b1", kind: "face", id: face }, { bodyId: "m2/b1", kind: "body" }]);
    store.getState().removeModel("m1");
    expect(engine.bodyIds()).toEqual(["m2/b1"]);
    expect(engine.getStats()).toMatchObject({ bodies: 1, triangles: 4 });
    expect(store.getState().stats).toMatchObject({ bodies: 1, triangles: 4 });
    expect(store.getState().selection).toEqual([{ bodyId: "m2/b1", kind: "body" }]);
    store.getState().removeModel("m2");
    expect(engine.getStats()).toMatchObject({ bodies: 0, triangles: 0 });
    expect(store.getState().selection).toEqual([]);
  });

  it("draws the active document alone; a document activated again is drawn with its own view and hidden bodies", async () => {
    const { host, store, engine } = setup();
    await settle();
    engine.setBodyVisible("m1/b1", false);
    store.getState().setBodyHidden("m1/b1", true);
    const m1View = engine.saveView();
    host.answer("list_models", () => [summary(1, "m1/b1@1"), { modelId: "m2", name: "Other", kind: "part", bodies: [{ bodyId: "b1", name: "B", meshPath: "m2/b1@1" }] }]);
    host.emit("vantorel://open-event", { phase: "done", operationId: "op", ok: true, modelId: "m2", path: "/w/other.vtpt" });
    await settle();
    await settle();
    expect(store.getState().activeModelId).toBe("m2");
    expect([engine.isBodyVisible("m1/b1"), engine.isBodyVisible("m2/b1")]).toEqual([false, true]);
    store.getState().setBodyHidden("m1/b1", false);
    expect(engine.isBodyVisible("m1/b1")).toBe(false);
    engine.turnView(90, 0, 0, false);
    const m2View = engine.saveView();
    store.getState().setActiveModel("m1");
    expect([engine.isBodyVisible("m1/b1"), engine.isBodyVisible("m2/b1")]).toEqual([true, false]);
    expect(engine.saveView().position).toEqual(m1View.position);
    store.getState().setActiveModel("m2");
    expect(engine.saveView().position).toEqual(m2View.position);
    expect(engine.getStats()).toMatchObject({ bodies: 2 });
  });

  it("counts in the status line the triangles of the active document alone, following each switch", async () => {
    const { host, store, engine } = setup();
    await settle();
    expect(store.getState().stats).toMatchObject({ bodies: 1, triangles: 4 });
    // A second document with a mesh of another size, so that a sum could not pass for either.
    host.answer("list_models", () => [summary(1, "m1/b1@1"), { modelId: "m2", name: "Other", kind: "part", bodies: [{ bodyId: "b1", name: "B", meshPath: "m2/b1@2" }] }]);
    host.emit("vantorel://open-event", { phase: "done", operationId: "op", ok: true, modelId: "m2", path: "/w/other.vtpt" });
    await settle();
    await settle();
    const other = store.getState().stats;
    expect(other).toEqual(engine.getStats("m2"));
    expect(other.triangles).not.toBe(4);
    store.getState().setActiveModel("m1");
    expect(store.getState().stats).toMatchObject({ bodies: 1, triangles: 4 });
    store.getState().setActiveModel("m2");
    expect(store.getState().stats).toEqual(other);
    expect(engine.getStats().triangles).toBe(4 + other.triangles);
  });

  it("shows a selection the store was given and mirrors the viewport's own, keeping only what exists", async () => {
    const { store, engine } = setup();
    await settle();
    store.getState().setSelection([{ bodyId: "m1/b1", kind: "face", id: engine.getMesh("m1/b1")!.faceIds[0]! }, { bodyId: "m9/b1", kind: "body" }]);
    expect(engine.getSelection()).toEqual([{ bodyId: "m1/b1", kind: "face", id: engine.getMesh("m1/b1")!.faceIds[0]! }]);
    expect(store.getState().selection).toEqual(engine.getSelection());
    engine.setSelection([{ bodyId: "m1/b1", kind: "body" }]);
    expect(store.getState().selection).toEqual([{ bodyId: "m1/b1", kind: "body" }]);
    store.getState().setSelection([]);
    expect(engine.getSelection()).toEqual([]);
  });

  it("reports the restored model and loads a model an assistant opened", async () => {
    const { host, store, engine } = setup();
    await settle();
    expect(store.getState().status.message).toBe("Loaded Bracket (1 body)");
    host.answer("list_models", () => [summary(1, "m1/b1@1"), { modelId: "m2", name: "Other", kind: "part", bodies: [{ bodyId: "b1", name: "B", meshPath: "m2/b1@1" }] }]);
    host.emit("vantorel://open-event", { phase: "done", operationId: "op", ok: true, modelId: "m2", path: "/w/other.vtpt" });
    await settle();
    await settle();
    expect(engine.bodyIds().sort()).toEqual(["m1/b1", "m2/b1"]);
    expect(store.getState().activeModelId).toBe("m2");
  });

  it("the render bar's memory switches the viewport and its axis triad, and the store follows", async () => {
    const { store, engine, link } = setup();
    await settle();
    const memory = new RenderModeMemory(store, (s) => link.applyRenderMode(s));
    memory.enter();
    memory.change({ environment: "outdoor" });
    expect(engine.getRenderMode()).toMatchObject({ environment: "outdoor", background: "environment" });
    expect(engine.getShowAxes()).toBe(false);
    memory.leave();
    expect(engine.getRenderMode()).toBeNull();
    expect(engine.getShowAxes()).toBe(true);
    memory.enter();
    expect(store.getState().renderMode).toMatchObject({ environment: "outdoor" });
    expect(engine.getRenderMode()).toMatchObject({ environment: "outdoor" });
  });

  it("forwards display mode and hidden bodies, and stops listening when disposed", async () => {
    const { host, store, engine, link } = setup();
    await settle();
    store.getState().setView({ displayMode: "wireframe" });
    expect(engine.getDisplayMode()).toBe("wireframe");
    store.getState().setBodyHidden("m1/b1", true);
    expect(engine.isBodyVisible("m1/b1")).toBe(false);
    link.dispose();
    store.getState().setView({ displayMode: "shaded" });
    expect(engine.getDisplayMode()).toBe("wireframe");
    expect(host.listenerCount("vantorel://model-changed")).toBe(0);
  });
});
