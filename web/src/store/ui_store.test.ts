import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore, hasChangedSketch, isModelDirty, leaveAnySketch, leaveSketchOf } from "./ui_store";
import { lookupBodyKey, splitBodyKey } from "./body_keys";

const model = (modelId: string, extra: Partial<ModelSummary> = {}): ModelSummary => ({
  modelId,
  name: modelId.toUpperCase(),
  kind: "part",
  bodies: [{ bodyId: "b1", name: "Body", meshPath: `${modelId}/b1@1` }],
  ...extra,
});

describe("models in the store", () => {
  it("activates the last remaining model only when the active one goes", () => {
    const store = createUiStore();
    ["a", "b", "c"].forEach((id) => store.getState().addModel(model(id)));
    store.getState().setActiveModel("b");
    store.getState().removeModel("a");
    expect(store.getState().activeModelId).toBe("b");
    store.getState().removeModel("b");
    expect(store.getState().activeModelId).toBe("c");
    store.getState().removeModel("c");
    expect(store.getState().activeModelId).toBeNull();
  });

  it("gives each document its own selection and open form: switching drops the selection, keeps the form for its document", () => {
    const store = createUiStore();
    const s = () => store.getState();
    s().addModel(model("m"));
    s().openFeatureEditor({ modelId: "m", type: "extrude", featureId: "e1" });
    const form = s().featureEditor;
    s().setSelection([{ bodyId: "m/b1", kind: "body" }]);
    s().setHover({ bodyId: "m/b1", kind: "face", id: 3 });
    s().setSelectedFeature("e1");
    s().addModel(model("n"));
    expect(s()).toMatchObject({ activeModelId: "n", selection: [], hover: null, selectedFeatureId: null, featureEditor: null });
    s().openFeatureEditor({ modelId: "n", type: "box" });
    const other = s().featureEditor;
    s().setActiveModel("m");
    expect(s().featureEditor).toBe(form);
    expect(s().selection).toEqual([]);
    // Activating the active document again changes nothing.
    s().setSelection([{ bodyId: "m/b1", kind: "body" }]);
    s().setActiveModel("m");
    expect([s().featureEditor, s().selection.length]).toEqual([form, 1]);
    // A document closed takes its kept form with it; the one left active gets its own back.
    s().removeModel("m");
    expect([s().activeModelId, s().featureEditor]).toEqual(["n", other]);
    s().addModel(model("m"));
    s().setActiveModel("n");
    expect([s().featureEditor, s().keptFeatureEditors]).toEqual([other, {}]);
  });

  it("holds only the active document's entities, whatever route changed the document and whoever sets them late", () => {
    // A form's preview of the document left ends after the switch and puts that document's selection back.
    const routes: Array<[string, (s: ReturnType<typeof createUiStore>["getState"]) => void, string]> = [
      ["another document chosen", (s) => s().setActiveModel("n"), "n"],
      ["another document opened", (s) => s().addModel(model("o")), "o"],
    ];
    for (const [route, change, active] of routes) {
      const store = createUiStore();
      const s = () => store.getState();
      ["n", "m"].forEach((id) => s().addModel(model(id)));
      const left = [{ bodyId: "m/b1", kind: "body" as const }, { bodyId: "m/b1", kind: "face" as const, id: 4 }];
      s().setSelection(left);
      expect(s().selection, route).toEqual(left);
      change(s);
      expect(s().activeModelId, route).toBe(active);
      s().setSelection([...left, { bodyId: `${active}/b1`, kind: "edge", id: 2 }, { bodyId: "loose", kind: "body" }]);
      expect(s().selection, route).toEqual([{ bodyId: `${active}/b1`, kind: "edge", id: 2 }, { bodyId: "loose", kind: "body" }]);
      s().setHover({ bodyId: "m/b1", kind: "face", id: 4 });
      expect(s().hover, route).toBeNull();
      s().setHover({ bodyId: `${active}/b1`, kind: "face", id: 1 });
      expect(s().hover, route).toEqual({ bodyId: `${active}/b1`, kind: "face", id: 1 });
    }
  });

  it.each<[string, (s: ReturnType<typeof createUiStore>["getState"]) => void, string]>([
    ["another chosen in the browser", (s) => s().setActiveModel("m"), "Active: M"],
    ["another opened", (s) => s().addModel(model("o")), "Active: O"],
    ["the active one closed", (s) => s().removeModel("d"), "Active: M"],
    ["the last one closed", (s) => (s().removeModel("m"), s().removeModel("d")), "Ready"],
  ])("a status about the document left goes when %s", (_what, change, text) => {
    // Its "Active" line and what a flow said of it alike.
    for (const left of [{ state: "idle" as const, message: "Active: Tilted0 drawing" }, { state: "ready" as const, message: "Rebuilt in 539.3 ms", kernelMs: 539.3, clientMs: 12 }]) {
      const store = createUiStore();
      const s = () => store.getState();
      s().addModel(model("m"));
      s().addModel(model("d", { kind: "drawing", name: "Tilted0 drawing" }));
      s().setStatus(left);
      change(s);
      expect(s().status).toEqual({ state: "idle", message: text, kernelMs: null, clientMs: null });
      // A status set for the document now shown stays, and so does it when that document is shown again.
      s().setStatus({ state: "ready", message: "Saved /w/a.vtpt" });
      s().setActiveModel(s().activeModelId);
      expect(s().status.message).toBe("Saved /w/a.vtpt");
    }
  });

  it("keeps the active document's status when a message about another one arrives", () => {
    const store = createUiStore();
    const s = () => store.getState();
    s().addModel(model("m"));
    s().addModel(model("p", { name: "Plate25" }));
    s().setStatus({ state: "ready", message: "Saved /w/plate25.vtpt" });
    // An assistant's rebuild of the part in the background, then one of the part shown.
    s().setStatus({ state: "ready", message: "M rebuilt (revision 4 · Claude)", kernelMs: 3 }, "m");
    expect(s().status).toMatchObject({ state: "ready", message: "Saved /w/plate25.vtpt" });
    s().setStatus({ state: "error", message: "Plate25: 1 feature error", kernelMs: 2 }, "p");
    expect(s().status).toMatchObject({ state: "error", message: "Plate25: 1 feature error", kernelMs: 2 });
  });

  it("keeps a running flow's status across the switch it makes", () => {
    const store = createUiStore();
    const s = () => store.getState();
    s().addModel(model("m"));
    s().setStatus({ state: "loading", message: "Projecting views…" });
    s().addModel(model("d", { kind: "drawing" }));
    expect(s().status.message).toBe("Projecting views…");
    s().setStatus({ state: "ready", message: "Created D" });
    s().setActiveModel("m");
    expect(s().status.message).toBe("Active: M");
  });

  it("appends an unknown updated model without taking the active place", () => {
    const store = createUiStore();
    store.getState().updateModel(model("a"));
    expect(store.getState().activeModelId).toBe("a");
    store.getState().updateModel(model("b"));
    expect(store.getState().activeModelId).toBe("a");
    store.getState().updateModel(model("a", { name: "renamed" }));
    expect(store.getState().models.map((m) => [m.modelId, m.name])).toEqual([["a", "renamed"], ["b", "B"]]);
    store.getState().addModel(model("a"));
    expect(store.getState().models.map((m) => m.modelId)).toEqual(["b", "a"]);
  });

  it("forgets everything keyed by a removed model and nothing of a model whose id it prefixes", () => {
    const store = createUiStore();
    const s = store.getState();
    s.addModel(model("m"));
    s.addModel(model("m2"));
    s.setBodyHidden("m/b1", true);
    s.setBodyHidden("m2/b1", true);
    s.setBodyColor("m/b1", "#fff");
    s.setShownMesh("m/b1", "p");
    s.setSketchVisible("m:s1", true);
    s.setSketchVisible("m2:s1", false);
    s.setPart("m", { document: {} });
    s.setDesignCheck("m", { ok: true });
    s.setSelection([{ bodyId: "m/b1", kind: "face", id: 2 }, { bodyId: "m2/b1", kind: "body" }]);
    s.setHover({ bodyId: "m/b1", kind: "edge", id: 1 });
    s.openSketch({ modelId: "m" });
    s.setExternalEdit({ modelId: "m2", at: 1 });
    s.removeModel("m");
    const after = store.getState();
    expect(after.hiddenBodies).toEqual({ "m2/b1": true });
    expect(after.bodyColors).toEqual({});
    expect(after.shownMeshes).toEqual({});
    expect(after.sketchVisibility).toEqual({ "m2:s1": false });
    expect(after.parts).toEqual({});
    expect(after.designChecks).toEqual({});
    expect(after.selection).toEqual([{ bodyId: "m2/b1", kind: "body" }]);
    expect(after.hover).toBeNull();
    expect(after.sketchSession).toBeNull();
    expect(after.externalEdit).toEqual({ modelId: "m2", at: 1 });
  });
});

describe("store members", () => {
  it("keeps the last four toasts with ids that keep rising", () => {
    const store = createUiStore();
    const ids = [1, 2, 3, 4, 5].map((n) => store.getState().pushToast({ kind: "info", title: `t${n}` }));
    expect(ids).toEqual([1, 2, 3, 4, 5]);
    expect(store.getState().toasts.map((t) => t.title)).toEqual(["t2", "t3", "t4", "t5"]);
    store.getState().dismissToast(3);
    expect(store.getState().pushToast({ kind: "error", title: "t6" })).toBe(6);
    expect(store.getState().toasts.map((t) => t.id)).toEqual([2, 4, 5, 6]);
  });

  it("notifies nothing when shown meshes do not change", () => {
    const store = createUiStore();
    let notices = 0;
    store.subscribe(() => notices++);
    store.getState().setShownMeshes([["m/b", "p1"], ["m/c", "p2"]]);
    store.getState().setShownMeshes([["m/b", "p1"], ["m/x", null]]);
    store.getState().setShownMesh("m/c", null);
    expect(notices).toBe(2);
    expect(store.getState().shownMeshes).toEqual({ "m/b": "p1" });
  });

  it("lets an automatic touch switch pass only until the user chooses", () => {
    const store = createUiStore();
    store.getState().setTouchMode(true, false);
    expect(store.getState().touchMode).toBe(true);
    store.getState().setTouchMode(false);
    store.getState().setTouchMode(true, false);
    expect(store.getState()).toMatchObject({ touchMode: false, touchModeManual: true });
    expect(createUiStore({ touchMode: false }).getState().touchModeManual).toBe(true);
  });

  it("merges view, status and analysis members and replaces markers", () => {
    const store = createUiStore({ view: { projection: "persp" } });
    expect(store.getState().view).toEqual({ displayMode: "shaded-edges", projection: "persp", navPreset: "classic" });
    store.getState().setStatus({ state: "error", message: "x" });
    expect(store.getState().status).toEqual({ state: "error", message: "x", kernelMs: null, clientMs: null });
    store.getState().setAnalysis({ zebra: { count: 10 }, markers: false });
    expect(store.getState().analysis.zebra).toEqual({ count: 10, width: 0.5, direction: "vertical", invert: false });
    expect(store.getState().analysis.markers).toBe(false);
  });
});

describe("part states in the store", () => {
  const frame = { origin: [0, 0, 0], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] };
  const sketch = (id: string, listed: boolean) => ({ id, status: "under_constrained", dof: 6, regions: 2, frame, ...(listed ? { underConstrained: ["c1", "c2"] } : {}) });
  const cases: Array<{ name: string; sketches: unknown }> = [
    { name: "a list of sketch records, one of them with its list", sketches: [sketch("s1", true), sketch("s2", false)] },
    { name: "sketch records keyed by id", sketches: { s1: sketch("s1", true), s2: sketch("s2", true) } },
  ];
  it.each(cases)("keeps a report's sketches without their under-constrained lists, leaving the caller's as it came: $name", ({ sketches }) => {
    const store = createUiStore();
    const report = { revision: 4, features: [{ id: "s1", status: "ok" }], sketches };
    const given = JSON.stringify(report);
    store.getState().setPart("m", { document: { features: [{ id: "s1" }] }, report });
    const kept = store.getState().parts.m!.report as typeof report;
    expect(JSON.stringify(report)).toBe(given);
    const records = Object.values(kept.sketches as Record<string, Record<string, unknown>>);
    expect(records.map((r) => "underConstrained" in r)).toEqual(records.map(() => false));
    const bare = (v: unknown) => JSON.parse(JSON.stringify(v, (k, x) => (k === "underConstrained" ? undefined : x)));
    expect(kept).toEqual(bare(report));
    expect(kept.features).toBe(report.features);
  });

  it("keeps a part whose report lists nothing as it came", () => {
    const store = createUiStore();
    for (const report of [undefined, { revision: 1 }, { revision: 2, sketches: [sketch("s1", false)] }]) {
      const state = { document: { features: [] }, report };
      store.getState().setPart("m", state);
      expect(store.getState().parts.m).toBe(state);
    }
  });
});

describe("opening editors", () => {
  const partWith = (features: Array<Record<string, unknown>>, rollback: string | null) => ({ document: { features, rollback } });

  it.each([
    { what: "a new feature goes after a rollback before the end", rollback: "f1", request: { type: "extrude" }, editorAfter: "f1" },
    { what: "a rollback at the last feature changes nothing", rollback: "f2", request: { type: "extrude" }, editorAfter: undefined },
    { what: "a rollback at the start changes nothing", rollback: "@start", request: { type: "extrude" }, editorAfter: undefined },
    { what: "an edited feature keeps its place", rollback: "f1", request: { type: "extrude", featureId: "f2" }, editorAfter: undefined },
  ])("$what", ({ rollback, request, editorAfter }) => {
    const store = createUiStore();
    store.getState().setPart("m", partWith([{ id: "f1" }, { id: "f2" }], rollback));
    store.getState().openFeatureEditor({ modelId: "m", ...request });
    expect(store.getState().featureEditor?.after ?? undefined).toBe(editorAfter);
  });

  it("opens a sketch session for a new sketch and a form for a finished one without entities", () => {
    const store = createUiStore();
    store.getState().setPart("m", partWith([{ id: "s1", entities: [], profiles: [{}] }, { id: "s2", entities: [{}] }], null));
    store.getState().setSketchHint({ modelId: "m", sketchId: "s1" });
    store.getState().openFeatureEditor({ modelId: "m", type: "sketch", initial: { plane: "xy" } });
    expect(store.getState()).toMatchObject({ featureEditor: null, sketchHint: null, sketchSession: { modelId: "m", plane: "xy" } });
    store.getState().openFeatureEditor({ modelId: "m", type: "sketch", featureId: "s2" });
    expect(store.getState().sketchSession?.featureId).toBe("s2");
    store.getState().openFeatureEditor({ modelId: "m", type: "sketch", featureId: "s1" });
    expect(store.getState()).toMatchObject({ sketchSession: null, featureEditor: { featureId: "s1" } });
  });

  it("keeps the sketch hint only for an extrude form", () => {
    const store = createUiStore();
    store.getState().setSketchHint({ modelId: "m" });
    store.getState().openFeatureEditor({ modelId: "m", type: "extrude" });
    expect(store.getState().sketchHint).not.toBeNull();
    store.getState().openFeatureEditor({ modelId: "m", type: "fillet" });
    expect(store.getState().sketchHint).toBeNull();
  });
});

describe("a changed sketch as unsaved work of its part", () => {
  const opened = () => {
    const store = createUiStore();
    const s = () => store.getState();
    s().addModel(model("a"));
    s().addModel(model("b"));
    s().setActiveModel("a");
    s().setPart("a", { document: { features: [{ id: "s1", type: "sketch", entities: [{}] }, { id: "e1", type: "extrude" }] } });
    s().openFeatureEditor({ modelId: "a", type: "sketch", featureId: "s1" });
    const session = s().sketchSession;
    s().setSketchChanged(true);
    return { store, s, session };
  };

  it.each([
    { way: "another feature's form", open: (s: ReturnType<typeof createUiStore>["getState"]) => s().openFeatureEditor({ modelId: "a", type: "extrude", featureId: "e1" }), then: { featureEditor: { featureId: "e1" } } },
    { way: "another sketch", open: (s: ReturnType<typeof createUiStore>["getState"]) => s().openSketch({ modelId: "a", featureId: null }), then: { sketchSession: { featureId: null } } },
    { way: "the mate editor", open: (s: ReturnType<typeof createUiStore>["getState"]) => s().openMateEditor({ modelId: "b" }), then: { mateEditor: { modelId: "b" } } },
  ])("asks before $way replaces it, opens nothing while the user stays, and opens it once the sketch is left", ({ open, then }) => {
    const { s, session } = opened();
    open(s);
    expect(s().sketchLeave).toMatchObject({ modelId: "a", closing: false });
    expect(s().sketchSession).toBe(session);
    s().answerSketchLeave(false);
    expect(s()).toMatchObject({ sketchLeave: null, sketchSession: session, featureEditor: null, mateEditor: null });
    open(s);
    s().closeSketch();
    s().answerSketchLeave(true);
    expect(s()).toMatchObject({ sketchLeave: null, sketchChanged: false, ...then });
  });

  it("keeps the open sketch when its own row opens it again, and replaces an unchanged one without asking", () => {
    const { s, session } = opened();
    s().openFeatureEditor({ modelId: "a", type: "sketch", featureId: "s1" });
    expect(s()).toMatchObject({ sketchLeave: null, sketchSession: session, sketchChanged: true });
    s().setSketchChanged(false);
    s().openFeatureEditor({ modelId: "a", type: "extrude", featureId: "e1" });
    expect(s()).toMatchObject({ sketchLeave: null, sketchSession: null, featureEditor: { featureId: "e1" } });
  });

  it("keeps the sketch with its part while another document is shown, and shows it again with its part", () => {
    const { s, session } = opened();
    s().setActiveModel("b");
    expect(s()).toMatchObject({ sketchSession: null, keptSketch: session, sketchChanged: true });
    expect(hasChangedSketch(s(), "a")).toBe(true);
    expect(hasChangedSketch(s(), "b")).toBe(false);
    s().setActiveModel("a");
    expect(s()).toMatchObject({ sketchSession: session, keptSketch: null, sketchChanged: true });
    s().setActiveModel("b");
    let answered: boolean | null = null;
    s().askLeaveSketch({ modelId: "a", closing: true, resolve: (left) => (answered = left) });
    s().removeModel("a");
    expect(s()).toMatchObject({ sketchSession: null, keptSketch: null, sketchChanged: false, sketchLeave: null });
    expect(answered).toBe(true);
  });

  it("answers a close or a quit at once without a changed sketch of that part, and waits for the question otherwise", async () => {
    const { store, s } = opened();
    await expect(leaveSketchOf(store, "b")).resolves.toBe(true);
    const asked = leaveSketchOf(store, "a");
    expect(s().sketchLeave).toMatchObject({ modelId: "a", closing: true });
    // A second question answers the first as staying, so its close does not go on.
    const quit = leaveAnySketch(store);
    await expect(asked).resolves.toBe(false);
    s().closeSketch();
    s().answerSketchLeave(true);
    await expect(quit).resolves.toBe(true);
    s().openFeatureEditor({ modelId: "a", type: "sketch", featureId: "s1" });
    await expect(leaveAnySketch(store)).resolves.toBe(true);
    expect(s().sketchSession).toBeNull();
  });
});

describe("dirty models and body keys", () => {
  it.each<{ what: string; m: ModelSummary; dirty: boolean }>([
    { what: "an unsaved part follows its summary", m: model("p", { dirty: true, revision: 4 }), dirty: true },
    { what: "a saved part", m: model("p", { dirty: false, revision: 7 }), dirty: false },
    { what: "a part whose summary says nothing", m: model("p"), dirty: false },
    { what: "an assembly follows its summary", m: model("a", { kind: "assembly", dirty: true }), dirty: true },
    { what: "a drawing follows its summary", m: model("d", { kind: "drawing", dirty: true }), dirty: true },
    { what: "a view-only STEP model never is", m: model("s", { kind: "imported", dirty: true }), dirty: false },
  ])("$what", ({ m, dirty }) => {
    expect(isModelDirty(m)).toBe(dirty);
  });

  it("patches the saved state into the summary of an open model only", () => {
    const store = createUiStore();
    store.getState().addModel(model("p", { dirty: true, sourcePath: "/w/a.vtpt" }));
    const steps: Array<[{ dirty: boolean; sourcePath?: string | null }, boolean, string | null | undefined]> = [
      [{ dirty: false }, false, "/w/a.vtpt"],
      [{ dirty: true, sourcePath: "/w/b.vtpt" }, true, "/w/b.vtpt"],
      [{ dirty: false, sourcePath: null }, false, null],
    ];
    for (const [state, dirty, path] of steps) {
      store.getState().setSavedState("p", state);
      expect(store.getState().models[0]).toMatchObject({ dirty, sourcePath: path });
    }
    const before = store.getState().models;
    store.getState().setSavedState("gone", { dirty: true });
    store.getState().setSavedState("p", { dirty: false });
    expect(store.getState().models).toBe(before);
  });

  it("splits at the first slash and looks up existing bodies only", () => {
    expect(splitBodyKey("m/b/c")).toEqual({ modelId: "m", bodyId: "b/c" });
    expect(splitBodyKey("b")).toEqual({ modelId: "", bodyId: "b" });
    const models = [model("m")];
    expect(lookupBodyKey(models, "m/b1")?.body.name).toBe("Body");
    expect(lookupBodyKey(models, "m/b2")).toBeNull();
  });
});
