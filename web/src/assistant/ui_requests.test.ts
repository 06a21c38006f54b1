import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import type { ModelSummary } from "../bridge/model_source";
import { userLooked, userMayActOnActive } from "../flows/assistant_switch";
import { createUiStore } from "../store/ui_store";
import { FakeRequestViewport } from "./fake_viewport";
import { createUiRequestHandler, startUiRequests } from "./ui_requests";

const part = (modelId: string, bodies: string[], extra: Partial<ModelSummary> = {}): ModelSummary => ({
  modelId,
  name: modelId.toUpperCase(),
  kind: "part",
  bodies: bodies.map((b) => ({ bodyId: b, name: `Body ${b}`, meshPath: `${modelId}/${b}@1` })),
  ...extra,
});

function setup(options: { ready?: boolean; onSleep?: (clock: number) => void } = {}) {
  const host = new FakeHost({ ui_response: () => null, ui_ready: () => null, close_model: () => null, list_models: () => [] });
  const store = createUiStore();
  const vp = new FakeRequestViewport();
  let clock = 0;
  const handler = createUiRequestHandler({
    host,
    store,
    viewport: () => (options.ready === false ? null : vp),
    sleep: async (ms) => {
      clock += ms;
      options.onSleep?.(clock);
    },
    now: () => clock,
  });
  const ask = async (method: string, params?: unknown) => {
    await handler.handle({ requestId: 7, method, params });
    const answers = host.calls("ui_response");
    return answers[answers.length - 1]!;
  };
  return { host, store, vp, ask, clock: () => clock };
}

describe("assistant requests", () => {
  it("answers before the viewport is ready and for unknown methods", async () => {
    expect(await setup({ ready: false }).ask("fit")).toEqual({ requestId: 7, ok: false, error: { code: "ui_unavailable", message: "the 3D viewport is not ready" } });
    expect(await setup().ask("teleport")).toEqual({ requestId: 7, ok: false, error: { code: "unknown_method", message: "the window does not handle 'teleport'" } });
  });

  it("subscribes before telling the shell it is ready", async () => {
    const host = new FakeHost({ ui_ready: () => null });
    host.holdListens = true;
    startUiRequests({ host, store: createUiStore(), viewport: () => null });
    await Promise.resolve();
    expect(host.calls("ui_ready")).toEqual([]);
    host.confirmListens();
    await new Promise((r) => setTimeout(r, 0));
    expect(host.calls("ui_ready")).toEqual([{}]);
    expect(host.listenerCount("vantorel://ui-request")).toBe(1);
  });

  it("renders the four default views, named so, with the prefix stripped", async () => {
    const { ask, vp } = setup();
    const a = await ask("render_views", {});
    expect(a).toMatchObject({ ok: true, result: { images: [{ view: "iso", data: "iso", mimeType: "image/png" }, { view: "front" }, { view: "top" }, { view: "right" }] } });
    expect(vp.captures[0]!.options).toMatchObject({ width: 800, height: 600, quality: "standard", background: "gradient", environment: "studio", section: "window", bodies: null });
  });

  it.each([
    [{ views: ["iso", { from: [1, 1, 0], name: "corner" }, { from: [0, 0, 0] }] }, { code: "bad_request", message: 'unknown view(s): {"from":[0,0,0]}', hint: 'use front, back, left, right, top, bottom, iso or {"from": [x, y, z]}' }],
    [{ width: 1e9 }, { code: "bad_request", message: "width must be between 16 and 4096 pixels" }],
    [{ height: "NaN" }, { code: "bad_request", message: "height must be between 16 and 4096 pixels" }],
    [{ width: 8 }, { code: "bad_request", message: "width must be between 16 and 4096 pixels" }],
    [{ scene: true, hide: ["a"] }, { code: "bad_request", message: "scene: true renders every open model; do not combine it with modelId, isolate or hide" }],
    [{ modelId: "m", isolate: { bodies: [] } }, { code: "bad_request", message: "isolate.bodies must name at least one body" }],
    [{ modelId: "m", isolate: { bodies: ["a", "zz", "yy"] } }, { code: "not_found", message: "model m has no body 'zz', 'yy' (isolate)", hint: "body ids come from get_model_info (bodies[].id)" }],
    [{ modelId: "m", hide: ["a", "b"] }, { code: "bad_request", message: "nothing of model m is left to render", hint: "hide fewer bodies, or isolate the ones you want to see" }],
    [{ modelId: "nope" }, { code: "not_found", message: "no open model with id 'nope'", hint: "model ids come from list_models or vantorel_status" }],
    [{ modelId: "m", isolate: "a" }, { code: "bad_request", message: "isolate must be {bodies: [...]}" }],
  ])("refuses render_views %j", async (params, error) => {
    const { ask, store, vp } = setup();
    store.getState().addModel(part("m", ["a", "b"]));
    expect(await ask("render_views", params)).toEqual({ requestId: 7, ok: false, error });
    expect(vp.captures).toEqual([]);
  });

  it("renders only the isolated bodies, and an empty model's empty list", async () => {
    const { ask, store, vp } = setup();
    store.getState().addModel(part("m", ["a", "b", "c"]));
    store.getState().addModel(part("e", []));
    await ask("render_views", { modelId: "m", isolate: { bodies: ["a", "b"] }, hide: ["b"], width: 320, height: 200, quality: "render" });
    expect(vp.captures[0]!.options).toMatchObject({ bodies: ["m/a"], width: 320, height: 200, background: "environment" });
    expect(await ask("render_views", { modelId: "e", hide: [] })).toMatchObject({ ok: true });
    expect(vp.captures[1]!.options.bodies).toEqual([]);
  });

  it("waits a bounded time for meshes before rendering", async () => {
    const { ask, host, store, clock } = setup();
    store.getState().addModel(part("m", ["a"]));
    host.answer("list_models", () => [part("m", ["a"])]);
    expect(await ask("render_views", { views: ["top"] })).toMatchObject({ ok: true });
    expect(clock()).toBe(10000);
  });

  it("changes nothing of the view when it refuses, and fits unless told not to", async () => {
    const { ask, store, vp } = setup();
    const before = store.getState().view.projection;
    expect(await ask("set_view", { projection: before === "persp" ? "ortho" : "persp", view: "sideways" })).toEqual({
      requestId: 7,
      ok: false,
      error: { code: "bad_request", message: "unknown view 'sideways'", hint: "use front, back, left, right, top, bottom, iso" },
    });
    for (const refused of [{ projection: "persp", section: { axis: "x" }, modelId: "gone" }, { projection: "persp", section: { axis: "y" }, from: [0, 0, 0] }]) {
      expect(await ask("set_view", refused)).toMatchObject({ ok: false });
    }
    expect(store.getState().view.projection).toBe(before);
    expect(store.getState().section.enabled).toBe(false);
    expect(vp.calls).toEqual([]);
    await ask("set_view", { projection: "persp" });
    await ask("set_view", { view: "top" });
    await ask("set_view", { view: "top", fit: false });
    await ask("set_view", { from: [0, 0, 0] });
    expect(vp.calls).toEqual(["setView top fit=true", "setView top fit=false"]);
    expect(await ask("set_view", { section: { axis: "y", offset: 2 } })).toMatchObject({ result: { projection: "persp", section: { normal: [0, 1, 0], offset: 2, flip: false } } });
    expect(store.getState().section).toMatchObject({ enabled: true, source: "y" });
    expect(await ask("set_view", { section: { axis: "w" } })).toMatchObject({ error: { message: 'section axis must be "x", "y" or "z"' } });
  });

  it("shows the model it frames: set_view and fit with a model activate it", async () => {
    const { ask, store } = setup();
    store.getState().addModel(part("m", ["a"]));
    store.getState().addModel(part("n", ["a"]));
    expect(store.getState().activeModelId).toBe("n");
    await ask("set_view", { view: "top", modelId: "m" });
    expect(store.getState().activeModelId).toBe("m");
    await ask("fit", { modelId: "n" });
    expect(store.getState().activeModelId).toBe("n");
    await ask("set_view", { view: "front", modelId: "gone" });
    expect(store.getState().activeModelId).toBe("n");
  });

  it.each([
    ["set_view", { view: "top", modelId: "m" }],
    ["fit", { modelId: "m" }],
    ["set_selection", { items: [{ modelId: "m", bodyId: "a", kind: "body" }] }],
  ] as const)("says when %s shows another model, and holds the user's next undo on it", async (method, params) => {
    const { ask, store, vp } = setup();
    store.getState().addModel(part("m", ["a"]));
    store.getState().addModel(part("n", ["a"]));
    vp.known.add("m/a");
    await ask(method, params);
    expect(store.getState().activeModelId).toBe("m");
    const toast = store.getState().toasts.at(-1)!;
    expect(toast).toMatchObject({ title: "The assistant showed M", message: "M is now the active model." });
    expect(toast.action?.label).toBe("Back to N");
    expect(userMayActOnActive(store, "Undo")).toBe(false);
    expect(userMayActOnActive(store, "Undo")).toBe(false);
    userLooked(store);
    expect(userMayActOnActive(store, "Undo")).toBe(true);
    // A request about the model already shown says nothing and holds nothing.
    const toasts = store.getState().toasts.length;
    await ask(method, params);
    expect(store.getState().toasts.length).toBe(toasts);
    expect(userMayActOnActive(store, "Delete")).toBe(true);
  });

  it("replaces the selection and reads it back", async () => {
    const { ask, store, vp } = setup();
    store.getState().addModel(part("m", ["a"]));
    vp.known.add("m/a");
    expect(await ask("set_selection", { items: [] })).toMatchObject({ result: { selected: 0, requested: 0 } });
    expect(await ask("set_selection", { items: [{ modelId: "m", bodyId: "a", kind: "face", id: "3" }] })).toMatchObject({ result: { selected: 1, requested: 1 } });
    expect(await ask("get_selection")).toMatchObject({ result: { items: [{ modelId: "m", bodyId: "a", bodyName: "Body a", kind: "face", id: 3, area: 12.5 }] } });
    expect(await ask("set_selection", { items: [{ modelId: "m", bodyId: "q", kind: "body" }] })).toMatchObject({ error: { code: "not_found", message: "model m has no body 'q'" } });
    expect(await ask("set_selection", { items: [{ modelId: "m", bodyId: "a", kind: "loop" }] })).toMatchObject({ error: { message: "kind must be body, face, edge or vertex" } });
    expect(await ask("set_selection", { items: "a" })).toMatchObject({ error: { message: "items must be an array" } });
  });

  it("selects in the active document only: items of another one make it active, a third's are not selected", async () => {
    const { ask, store, vp } = setup();
    ["m", "n", "p"].forEach((id) => store.getState().addModel(part(id, ["a"])));
    ["m/a", "n/a", "p/a"].forEach((k) => vp.known.add(k));
    store.getState().setActiveModel("m");
    const items = [{ modelId: "n", bodyId: "a", kind: "body" }, { modelId: "p", bodyId: "a", kind: "body" }];
    expect(await ask("set_selection", { items })).toMatchObject({ result: { selected: 1, requested: 2 } });
    expect(store.getState().activeModelId).toBe("n");
    expect(vp.getSelection()).toEqual([{ bodyId: "n/a", kind: "body" }]);
  });

  it("resolves a selection once the window shows the revision the shell holds, waiting no longer than a render", async () => {
    const { ask, host, store, vp, clock } = setup();
    store.getState().addModel(part("m", ["a"]));
    store.getState().setShownMeshes([["m/a", "m/a@1"]]);
    vp.known.add("m/a");
    // The shell already holds revision 2 with a new body; the window is still loading it.
    host.answer("list_models", () => [part("m", ["a", "b"], { revision: 2 })].map((m) => ({ ...m, bodies: m.bodies.map((b) => ({ ...b, meshPath: `m/${b.bodyId}@2` })) })));
    const answer = ask("set_selection", { items: [{ modelId: "m", bodyId: "b", kind: "face", id: 4 }] });
    await Promise.resolve();
    store.getState().updateModel(part("m", ["a", "b"], { revision: 2 }));
    vp.known.add("m/b");
    store.getState().setShownMeshes([["m/a", "m/a@2"], ["m/b", "m/b@2"]]);
    expect(await answer).toMatchObject({ ok: true, result: { selected: 1, requested: 1 } });
    expect(clock()).toBeLessThan(10000);
    // A model the window never catches up with: the answer comes after the bound, about what is shown.
    store.getState().setShownMeshes([["m/b", "m/b@1"]]);
    expect(await ask("set_selection", { items: [{ modelId: "m", bodyId: "a", kind: "body" }] })).toMatchObject({ ok: true });
    expect(clock()).toBeGreaterThanOrEqual(10000);
  });

  it("sets display modes with their settings and waits for curvature colours", async () => {
    const { ask, store, vp, clock } = setup();
    expect(await ask("set_display_mode", { mode: "curvature", min: 0 })).toMatchObject({ ok: true });
    expect(store.getState().analysis.curvature).toMatchObject({ auto: false, min: 0, max: null });
    expect(store.getState().view.displayMode).toBe("curvature");
    store.getState().addModel(part("m", ["a"]));
    vp.curvatureReady = false;
    const timedOut = await ask("set_display_mode", { mode: "curvature" });
    expect(timedOut).toMatchObject({ error: { code: "internal", message: "the curvature map did not finish computing in time" } });
    expect(clock()).toBeGreaterThanOrEqual(9080);
    store.getState().setCurvatureError("no exact faces");
    expect(await ask("set_display_mode", { mode: "curvature" })).toMatchObject({ error: { message: "curvature map unavailable: no exact faces", hint: "switch back with set_display_mode shaded-edges" } });
    vp.curvatureDisplay = false; // the shell forwards the store's display mode to the viewport
    expect(await ask("set_display_mode", { mode: "zebra", stripes: 12, direction: "horizontal" })).toMatchObject({ ok: true });
    expect(store.getState().analysis.zebra).toMatchObject({ count: 12, direction: "horizontal" });
    expect(await ask("set_display_mode", { mode: "zebra", width: "wide" })).toMatchObject({ error: { message: "width must be a number" } });
    expect(await ask("set_display_mode", { mode: "xray" })).toMatchObject({ error: { message: "unknown display mode 'xray'" } });
  });

  it("refuses to close a part whose open sketch the user has changed, and closes it once the sketch holds no change", async () => {
    const { ask, store, host } = setup();
    store.getState().addModel(part("m", ["a"]));
    store.getState().openSketch({ modelId: "m", featureId: "s1" });
    store.getState().setSketchChanged(true);
    expect(await ask("close_model", { modelId: "m" })).toMatchObject({
      ok: false,
      error: { code: "bad_request", message: "model m was not closed: the user is editing a sketch of M and has not confirmed it" },
    });
    expect(host.calls("close_model")).toEqual([]);
    expect(store.getState()).toMatchObject({ models: [{ modelId: "m" }], sketchSession: { featureId: "s1" }, sketchChanged: true });
    store.getState().setSketchChanged(false);
    expect(await ask("close_model", { modelId: "m" })).toMatchObject({ ok: true, result: {} });
    expect(store.getState().sketchSession).toBeNull();
  });

  it("closes a model through the shell and passes a failed command's body on", async () => {
    const { ask, store, host, vp } = setup();
    store.getState().addModel(part("m", ["a"]));
    expect(await ask("close_model", { modelId: "m" })).toMatchObject({ ok: true, result: {} });
    expect(store.getState().models).toEqual([]);
    expect(store.getState().status.message).toBe("Closed M");
    // An assistant's close of a document in the background leaves the line to the one shown.
    store.getState().addModel(part("k", []));
    store.getState().addModel(part("j", []));
    store.getState().setActiveModel("k");
    store.getState().setStatus({ state: "ready", message: "Saved /w/k.vtpt" });
    expect(await ask("close_model", { modelId: "j" })).toMatchObject({ ok: true, result: {} });
    expect(store.getState().status.message).toBe("Saved /w/k.vtpt");
    expect(await ask("close_model", { modelId: "k" })).toMatchObject({ ok: true, result: {} });
    expect(store.getState().status.message).toBe("Closed K");
    store.getState().addModel(part("n", []));
    host.answer("close_model", () => {
      throw { code: "io", message: "busy" };
    });
    expect(await ask("close_model", { modelId: "n" })).toMatchObject({ ok: false, error: { code: "io", message: "busy" } });
  });

  it("closes a model the shell has open once the window takes it in, and answers at once for one it has not", async () => {
    // The shell's event for the model reaches the store 150 ms after the request, or never.
    for (const [what, arrives, want] of [
      ["arriving late", true, { ok: true, result: {} }],
      ["never arriving", false, { ok: false, error: { code: "not_found", message: "no open model with id 'd1'" } }],
    ] as const) {
      let store: ReturnType<typeof createUiStore> | null = null;
      const made = setup({ onSleep: (clock) => arrives && clock === 150 && store!.getState().addModel(part("d1", [])) });
      store = made.store;
      made.host.answer("list_models", () => [part("d1", [])]);
      expect(await made.ask("close_model", { modelId: "d1" }), what).toMatchObject(want);
      expect(made.clock(), what).toBe(arrives ? 150 : 10000);
      expect(made.host.calls("close_model"), what).toEqual(arrives ? [{ modelId: "d1" }] : []);
      expect(store.getState().models, what).toEqual([]);
    }
    const { ask, clock, host } = setup();
    expect(await ask("close_model", { modelId: "gone" })).toMatchObject({ ok: false, error: { code: "not_found" } });
    expect(clock()).toBe(0);
    expect(host.calls("close_model")).toEqual([]);
  });

  it("adopts a model as soon as it arrives, and after 60 s says it has not", async () => {
    const { ask, clock, store } = setup();
    expect(await ask("adopt_model", { modelId: "late" })).toEqual({ requestId: 7, ok: true, result: { shown: false } });
    expect(clock()).toBe(60000);
    store.getState().addModel(part("here", []));
    expect(await ask("adopt_model", { modelId: "here" })).toMatchObject({ ok: true, result: {} });
    expect(clock()).toBe(60000);
  });
});
