import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource, type BodyRecord } from "../bridge/model_source";
import { createUiStore, isModelDirty, type UiStore } from "../store/ui_store";
import { windowTitle } from "../flows/flows";
import { mapError, PartController } from "./part_controller";
import { regenBusy } from "./regen_busy";
import { changeSummary, featureBodies, featureWarnings, partSummary, type PartDocument, type PartReport, type ReportBody } from "./part_state";

const body = (id: string, size = 10): ReportBody => ({ bodyId: id, name: id, meshPath: `m/${id}`, bbox: { min: [0, 0, 0], max: [size, size, size] } });

function doc(revision: number, extra: Partial<PartDocument> = {}): { document: PartDocument; report: PartReport } {
  return {
    document: { name: "Bracket", parameters: [{ name: "width", value: 20 }], features: [{ id: "f1", type: "box", size: [1, 2, 3] }], ...extra },
    report: { revision, features: [{ id: "f1", status: "ok", ms: 2 }], bodies: [body("b1")] },
  };
}

class Meshes {
  loads: Array<{ modelId: string; bodies: BodyRecord[]; options: unknown }> = [];
  async loadPartMeshes(modelId: string, bodies: BodyRecord[], options: unknown = {}) {
    this.loads.push({ modelId, bodies, options });
    return true;
  }
}

let host: FakeHost;
let store: UiStore;
let meshes: Meshes;
let controller: PartController;

function setup(handlers: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  host = new FakeHost(handlers);
  store = createUiStore();
  meshes = new Meshes();
  controller = new PartController({ store, source: createModelSource(host), meshes, now: () => 1000 });
  controller.start();
}

const emit = (payload: unknown) => host.emit("vantorel://model-changed", payload);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("adopting changes", () => {
  beforeEach(() => {
    setup();
    controller.adoptPart("p1", doc(2), null, true);
    store.setState({ toasts: [] });
    meshes.loads = [];
  });

  it("names the assistant, the part and the one change of an outside edit", () => {
    const next = doc(3);
    next.document.parameters = [{ name: "width", value: 30 }];
    emit({ modelId: "p1", ...next, source: "  Claude " });
    const s = store.getState();
    expect(s.toasts).toHaveLength(1);
    expect(s.toasts[0]).toMatchObject({ kind: "info", title: "Claude updated Bracket (1 change)", message: "width = 30" });
    expect(s.externalEdit).toMatchObject({ modelId: "p1", author: "Claude", summary: "width = 30", revision: 3, at: 1000 });
    expect(s.status).toMatchObject({ state: "ready", message: "Bracket rebuilt (revision 3 · Claude)", kernelMs: 2 });
    expect(meshes.loads).toHaveLength(1);
  });

  it("lets the history's notice of an assistant's change go once the user changes the part", async () => {
    emit({ modelId: "p1", ...doc(3, { parameters: [{ name: "width", value: 30 }] }), source: "Claude" });
    expect(store.getState().externalEdit).toMatchObject({ modelId: "p1", revision: 3 });
    // Another part's own change leaves it.
    controller.adoptPart("p2", doc(1), null, true);
    expect(store.getState().externalEdit).toMatchObject({ modelId: "p1", revision: 3 });
    host.answer("apply_operations", () => doc(4, { parameters: [{ name: "width", value: 31 }] }));
    expect((await controller.apply("p1", [{ op: "set_parameter", name: "width", value: 31 }])).ok).toBe(true);
    expect(store.getState().externalEdit).toBeNull();
  });

  it("tells what an assistant's new part holds, not the title again", () => {
    emit({ modelId: "p9", ...doc(1, { name: "Other", parameters: [{ name: "w", value: 1 }, { name: "h", value: 2 }] }), source: "nc10-mcp-client" });
    emit({ modelId: "p8", ...doc(1, { name: "Empty", parameters: [], features: [] }), source: "nc10-mcp-client" });
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([
      ["nc10-mcp-client created Other", "1 feature · 2 parameters"],
      ["nc10-mcp-client created Empty", "0 features"],
    ]);
  });

  it("shows nothing for the event that follows the window's own apply", async () => {
    host.answer("apply_operations", () => doc(3, { parameters: [{ name: "width", value: 25 }] }));
    const result = await controller.apply("p1", [{ op: "set_parameter", name: "width", value: 25 }]);
    expect(result.ok).toBe(true);
    emit({ modelId: "p1", ...doc(4, { parameters: [{ name: "width", value: 26 }] }) }); // within the grace period
    vi.advanceTimersByTime(60);
    emit({ modelId: "p1", ...doc(3, { parameters: [{ name: "width", value: 25 }] }), summary: undefined });
    expect(store.getState().toasts).toEqual([]);
    expect(store.getState().externalEdit).toBeNull();
    expect(host.calls("apply_operations")[0]).toMatchObject({ strict: true, dryRun: false });
  });

  it("credits a change to someone else only when the shell names an author", () => {
    // Long after any own command: the page's undo, sketch edit or solve through any route carries no source.
    vi.advanceTimersByTime(10_000);
    emit({ modelId: "p1", ...doc(3, { features: [{ id: "f1", type: "box", size: [1, 2, 3] }, { id: "s1", type: "sketch", name: "Sketch 1" }] }) });
    emit({ modelId: "p1", ...doc(4, { name: "Renamed" }), source: "   " });
    expect(store.getState().toasts).toEqual([]);
    expect(store.getState().externalEdit).toBeNull();
    expect(store.getState().status.message).toBe("Renamed rebuilt (revision 4)");
    // The control server names the client, or "AI assistant" when it has no name.
    emit({ modelId: "p1", ...doc(5, { name: "Renamed", parameters: [{ name: "width", value: 21 }] }), source: "AI assistant" });
    expect(store.getState().toasts.map((t) => t.title)).toEqual(["AI assistant updated Renamed (1 change)"]);
    expect(store.getState().status.message).toBe("Renamed rebuilt (revision 5 · AI assistant)");
  });

  it("tells its listeners of an assistant's save to a file the window does not name, once the summary is in", () => {
    const heard: Array<[string, string, string, string, string | null | undefined]> = [];
    const off = controller.onSavedElsewhere((id, path, author, shown) => heard.push([id, path, author, shown, store.getState().models[0]!.sourcePath]));
    const summary = (sourcePath: string) => ({ ...store.getState().models[0]!, sourcePath, dirty: false });
    const events: Array<[string, Record<string, unknown>]> = [
      ["a first file", { savedPath: "/ai/a.vtpt", source: "Claude", summary: summary("/ai/a.vtpt") }],
      ["the same file again", { savedPath: "/ai/a.vtpt", source: "Claude", summary: summary("/ai/a.vtpt") }],
      ["another file, no client name", { savedPath: "/ai/b.vtpt", source: "AI assistant", summary: summary("/ai/b.vtpt") }],
      ["a change without a save", { source: "Claude", summary: summary("/ai/b.vtpt") }],
    ];
    for (const [, extra] of events) emit({ modelId: "p1", ...doc(2), ...extra });
    expect(heard).toEqual([
      ["p1", "/ai/a.vtpt", "Claude", "Bracket", "/ai/a.vtpt"],
      ["p1", "/ai/b.vtpt", "AI assistant", "Bracket", "/ai/b.vtpt"],
    ]);
    // A save that renamed the part: the listener hears the name the window showed before.
    emit({ modelId: "p1", ...doc(3, { name: "c" }), savedPath: "/ai/c.vtpt", source: "Claude", summary: { ...summary("/ai/c.vtpt"), name: "c", revision: 3 } });
    expect(heard.slice(2)).toEqual([["p1", "/ai/c.vtpt", "Claude", "Bracket", "/ai/c.vtpt"]]);
    expect(store.getState().models[0]!.name).toBe("c");
    off();
    emit({ modelId: "p1", ...doc(3, { name: "c" }), savedPath: "/ai/d.vtpt", source: "Claude", summary: summary("/ai/d.vtpt") });
    expect(heard).toHaveLength(3);
  });

  it("only reconciles the summary for an event of the stored revision", () => {
    const summary = { ...store.getState().models[0]!, sourcePath: "/a/b.vtpt", dirty: false, bodies: [] };
    emit({ modelId: "p1", ...doc(2, { parameters: [{ name: "width", value: 99 }] }), summary });
    const s = store.getState();
    expect(s.models[0]!.sourcePath).toBe("/a/b.vtpt");
    expect(s.models[0]!.bodies).toHaveLength(1);
    expect(isModelDirty(s.models[0]!)).toBe(false);
    expect(s.toasts).toEqual([]);
    expect(meshes.loads).toEqual([]);
  });

  it("follows an assistant's save whichever revision its event is the first to bring", () => {
    // The part opened from its file at revision 2. `edits` are the edit events that reach the page before the
    // save's; the window hands the page only the newest event while it takes one in, so the save's event may
    // carry revisions the page has not seen.
    const cases: Array<{ what: string; edits: number[]; saved: number; after: number[]; dirty: boolean }> = [
      { what: "the save brings the last edit", edits: [3, 4, 5, 6, 7, 8, 9, 10, 11], saved: 12, after: [], dirty: false },
      { what: "the save brings every edit", edits: [], saved: 12, after: [], dirty: false },
      { what: "the save brings three hundred edits", edits: [100], saved: 302, after: [], dirty: false },
      { what: "every edit came before the save", edits: [3, 12], saved: 12, after: [], dirty: false },
      { what: "an edit after the save", edits: [5], saved: 12, after: [13], dirty: true },
    ];
    for (const c of cases) {
      setup();
      controller.adoptPart("p1", doc(2), { ...partSummary("p1", doc(2)), sourcePath: "/w/b.vtpt", dirty: false }, true);
      const event = (revision: number, dirty: boolean, savedPath?: string) => {
        const d = doc(revision, { parameters: [{ name: "width", value: revision }] });
        emit({ modelId: "p1", ...d, source: "Claude", summary: { ...partSummary("p1", d), sourcePath: "/w/b.vtpt", dirty }, ...(savedPath ? { savedPath } : {}) });
      };
      for (const r of c.edits) event(r, true);
      event(c.saved, false, "/w/b.vtpt");
      for (const r of c.after) event(r, true);
      const s = store.getState();
      expect(isModelDirty(s.models[0]!), c.what).toBe(c.dirty);
      expect(windowTitle(store).startsWith("• "), c.what).toBe(c.dirty);
    }
  });

  it("drops answers older than the stored state", () => {
    controller.adoptPart("p1", doc(1, { name: "Old" }), null, false);
    expect(store.getState().models[0]!.name).toBe("Bracket");
    expect((store.getState().parts.p1!.report as PartReport).revision).toBe(2);
  });

  it("toasts a failing feature once while its message stays the same", () => {
    const failing = (rev: number, message: string, width: number) => {
      const d = doc(rev, { parameters: [{ name: "width", value: width }] });
      d.report.features = [{ id: "f1", status: "error", message }];
      return d;
    };
    controller.adoptPart("p1", failing(3, "too thin", 1), null, true);
    controller.adoptPart("p1", failing(4, "too thin", 2), null, true);
    controller.adoptPart("p1", failing(5, "self-intersecting", 3), null, true);
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([
      ["Rebuild error in Box 1", "too thin"],
      ["Rebuild error in Box 1", "self-intersecting"],
    ]);
    // The message names features as the history does: a deleted sketch is no id of a feature left.
    const unknown = failing(6, "unknown sketch id 's9'", 4);
    const named = failing(7, "cuts nothing of feature 'f1'", 5);
    controller.adoptPart("p1", unknown, null, true);
    controller.adoptPart("p1", named, null, true);
    expect(store.getState().toasts.slice(-2).map((t) => t.message)).toEqual(["the sketch it uses no longer exists", "cuts nothing of Box 1"]);
    expect(store.getState().status.message).toBe("Bracket: 1 feature error");
  });

  it("fits the view when the new box grows by more than half the old extent", () => {
    const grown = doc(3);
    grown.report.bodies = [{ ...body("b1"), bbox: { min: [0, 0, 0], max: [14, 10, 10] } }];
    controller.adoptPart("p1", grown, null, true);
    const wider = doc(4);
    wider.report.bodies = [{ ...body("b1"), bbox: { min: [0, 0, 0], max: [25, 10, 10] } }];
    controller.adoptPart("p1", wider, null, true);
    expect(meshes.loads.map((l) => (l.options as { fit: boolean }).fit)).toEqual([false, true]);
  });

  it("closes a form and clears a selection whose feature is gone", () => {
    store.getState().openFeatureEditor({ modelId: "p1", type: "box", featureId: "f1" });
    store.getState().setSelectedFeature("f1");
    controller.adoptPart("p1", doc(3, { features: [] }), null, true);
    expect(store.getState().featureEditor).toBeNull();
    expect(store.getState().selectedFeatureId).toBeNull();
  });

  it("leaves assembly changes and unknown models before the viewport is ready alone", () => {
    controller = new PartController({ store, source: createModelSource(host), meshes, viewportReady: () => false });
    controller.onModelChanged({ modelId: "a1", kind: "assembly", ...doc(9) } as never);
    controller.onModelChanged({ modelId: "p9", ...doc(9) } as never);
    expect(store.getState().models.map((m) => m.modelId)).toEqual(["p1"]);
  });
});

describe("commands", () => {
  it("maps refusals: ids from a JSON hint, other hints appended, the feature named once", () => {
    const d: PartDocument = { features: [{ id: "f1", type: "extrude" }, { id: "f2", type: "hole", name: "Bolt holes" }] };
    expect(mapError({ code: "bad_request", message: "distance must be positive", hint: '{"featureId":"f1","opIndex":0}' }, d)).toEqual({
      code: "bad_request",
      message: "Extrude 1: distance must be positive",
      featureId: "f1",
      opIndex: 0,
    });
    expect(mapError({ code: "conflict", message: "Bolt holes misses the body", featureId: "f2", hint: "move it" }, d)).toEqual({
      code: "conflict",
      message: "Bolt holes misses the body (move it)",
      featureId: "f2",
    });
    expect(mapError({ code: "x", message: "m", featureId: "gone" }, d).message).toBe("m");
  });

  it.each([
    [
      "feature 'f2' (Extrude 2) failed: unknown sketch id 'f1'",
      "nothing was applied; change the feature's values or references, or use strict: false to keep the error",
      "Extrude 2 failed: unknown sketch Sketch 2 (nothing was applied; change the feature's values or references)",
    ],
    ["feature 'f1' comes after this pattern; move it earlier", undefined, "Sketch 2 comes after this pattern; move it earlier"],
    ["sections[1]: unknown sketch id 'zz'", undefined, "sections[1]: the sketch it uses no longer exists"],
  ])("names features as the window does and offers no program options: %s", (message, hint, shown) => {
    const d: PartDocument = { features: [{ id: "f1", type: "sketch", name: "Sketch 2" }, { id: "f2", type: "extrude", name: "Extrude 2" }] };
    expect(mapError(hint ? { code: "conflict", message, hint } : { code: "conflict", message }, d).message).toBe(shown);
  });

  it.each([
    ["bad_request", false, "Invalid change"],
    ["conflict", false, "Change rejected"],
    ["conflict", true, null],
  ])("a refused apply (%s, quiet %s) toasts %s and ends the preview", async (code, quiet, title) => {
    setup({ apply_operations: (a) => (a.dryRun ? doc(1) : Promise.reject({ code, message: "no" })) });
    controller.adoptPart("p1", doc(1), null, true);
    store.setState({ toasts: [] });
    await controller.preview("p1", []);
    expect(controller.isPreviewActive("p1")).toBe(true);
    const result = await controller.apply("p1", [], { quiet });
    expect(result).toEqual({ ok: false, error: { code, message: "no" } });
    expect(store.getState().toasts.map((t) => t.title)).toEqual(title ? [title] : []);
    expect(controller.isPreviewActive("p1")).toBe(false);
  });

  it.each([
    ["answered", true, /^Bracket rebuilt/],
    ["refused", false, /^Ready/],
  ])("marks a change that takes longer than 300 ms as busy until it is %s", async (_what, answers, status) => {
    const pending: Array<{ ok: (v: unknown) => void; no: (e: unknown) => void }> = [];
    setup({ apply_operations: () => new Promise((ok, no) => pending.push({ ok, no })) });
    controller.adoptPart("p1", doc(1), null, true);
    store.getState().addModel({ modelId: "p1", name: "Bracket", kind: "part", bodies: [] } as never);
    store.getState().setStatus({ state: "ready", message: "Ready" });
    const done = controller.apply("p1", [{ op: "update_feature", id: "f1", patch: { size: [2, 2, 2] } }], { quiet: true });
    await vi.advanceTimersByTimeAsync(299);
    expect([regenBusy.rows("p1"), store.getState().status.state]).toEqual([[], "ready"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(regenBusy.rows("p1")).toEqual(["f1"]);
    expect(store.getState().status).toMatchObject({ state: "loading", message: "Rebuilding Bracket…" });
    if (answers) pending[0]!.ok(doc(2));
    else pending[0]!.no({ code: "conflict", message: "no" });
    await done;
    expect(regenBusy.rows("p1")).toEqual([]);
    expect(store.getState().status.message).toMatch(status);
  });

  it("runs only the newest of the previews requested while one runs", async () => {
    const pending: Array<(v: unknown) => void> = [];
    setup({ apply_operations: () => new Promise((r) => pending.push(r)) });
    const first = controller.preview("p1", [1]);
    const others = [controller.preview("p1", [2]), controller.preview("p1", [3]), controller.preview("p1", [4])];
    pending[0]!(doc(1));
    expect(await first).toMatchObject({ report: { revision: 1 } });
    expect(await others[0]).toBeNull();
    expect(await others[1]).toBeNull();
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1]!(doc(1));
    expect(await others[2]).toMatchObject({ report: { revision: 1 } });
    expect(host.calls("apply_operations").map((c) => [c.ops, c.dryRun, c.strict])).toEqual([
      [[1], true, false],
      [[4], true, false],
    ]);
    expect((meshes.loads[0]!.options as { quiet: boolean }).quiet).toBe(true);
  });

  it("undo with nothing to undo only sets the status; another failure toasts", async () => {
    setup({ undo: () => Promise.reject({ code: "bad_request", message: "Nothing to undo" }), redo: () => Promise.reject({ code: "io", message: "disk" }) });
    controller.adoptPart("p1", doc(1), null, true);
    store.setState({ toasts: [] });
    await controller.undo();
    expect(store.getState().status).toMatchObject({ state: "idle", message: "Nothing to undo" });
    expect(store.getState().toasts).toEqual([]);
    await controller.redo();
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([["Redo failed", "disk"]]);
  });

  it("names a new part after the open parts and keeps it clean; its event counts as own", async () => {
    setup({
      new_part: (a) => {
        emit({ modelId: "p3", document: { name: a.name, features: [] }, report: { revision: 0, bodies: [] } });
        return { modelId: "p3", document: { name: a.name, features: [] }, report: { revision: 0, bodies: [] } };
      },
    });
    controller.adoptPart("p1", doc(1), null, true);
    controller.adoptPart("p2", doc(1), null, true);
    store.setState({ toasts: [] });
    expect(await controller.newPart()).toBe("p3");
    const s = store.getState();
    expect(host.calls("new_part")).toEqual([{ name: "Part 3" }]);
    expect(s.activeModelId).toBe("p3");
    expect(isModelDirty(s.models.find((m) => m.modelId === "p3")!)).toBe(false);
    expect(s.status).toMatchObject({ state: "ready", message: "Created Part 3" });
    expect(s.toasts).toEqual([]);
  });

  it("a rebuild keeps a clean part clean, an unsaved one unsaved, and reports its errors", async () => {
    for (const dirty of [false, true]) {
      const rebuilt = doc(5);
      rebuilt.report.features = [{ id: "f1", status: "error", message: "bad" }, { id: "f2", status: "error", message: "bad" }];
      setup({ rebuild_part: () => rebuilt });
      controller.adoptPart("p1", doc(4), { ...partSummary("p1", doc(4)), dirty }, true);
      await controller.rebuild(null, true);
      const s = store.getState();
      expect(host.calls("rebuild_part")).toEqual([{ modelId: "p1", force: true }]);
      expect(isModelDirty(s.models[0]!)).toBe(dirty);
      expect(s.status).toMatchObject({ state: "error", message: "Force rebuilt Bracket (2 feature errors)" });
    }
  });

  it("keeps only the newest 250 own revisions once past 500", async () => {
    let rev = 0;
    setup({ apply_operations: () => doc(++rev) });
    for (let i = 0; i < 501; i++) await controller.apply("p1", []);
    expect(controller.ownRevisionCount()).toBe(250);
  });
});

describe("feature warnings", () => {
  it.each([
    ["3 region(s); fully defined", []],
    ["2 of 4 instances cut nothing: they lie off the body", ["2 of 4 instances cut nothing: they lie off the body"]],
    ["through all; its cut does nothing: it lies off the body", ["its cut does nothing: it lies off the body"]],
    [
      "warning: body b0 now has 2 disconnected pieces (1 detached from the main piece; a 5 mm cube); anchor them; 1 of 3 instances cut nothing: it lies off the body",
      ["warning: body b0 now has 2 disconnected pieces (1 detached from the main piece; a 5 mm cube); anchor them", "1 of 3 instances cut nothing: it lies off the body"],
    ],
    [null, []],
  ])("%s", (message, expected) => expect(featureWarnings(message)).toEqual(expected));

  it("counts a successful feature's warnings among the part's warnings", () => {
    const summary = partSummary("p1", {
      document: { name: "P", features: [{ id: "h", type: "hole" }] },
      report: { revision: 2, features: [{ id: "h", status: "ok", message: "2 of 4 instances cut nothing: they lie off the body" }], bodies: [] },
    });
    expect(summary.warnings).toEqual(["feature h: 2 of 4 instances cut nothing: they lie off the body"]);
  });
});

describe("change summary", () => {
  const base: PartDocument = {
    name: "A",
    parameters: [{ name: "w", value: 1 }, { name: "h", value: 2, unit: "mm" }, { name: "gone", value: 3 }],
    features: [{ id: "s", type: "sketch" }, { id: "e", type: "extrude", distance: 5 }, { id: "x", type: "box" }, { id: "y", type: "fillet" }],
  };
  it("lists renames, parameters, features and reordering in order", () => {
    const after: PartDocument = {
      name: "B",
      parameters: [{ name: "w", value: 1, description: "width" }, { name: "h", value: 4, unit: "mm" }, { name: "n", value: "w*2" }],
      features: [{ id: "e", type: "extrude", distance: 5, suppressed: true }, { id: "s", type: "sketch" }, { id: "x", type: "box", size: [1, 1, 1] }, { id: "z", type: "chamfer" }],
    };
    expect(changeSummary(base, after)).toEqual({
      items: ["renamed to B", "edited w", "h = 4", "new parameter n = w*2", "removed parameter gone", "suppressed Extrude 1", "edited Box 1", "added Chamfer 1", "deleted Fillet 1", "reordered features"],
      featureIds: ["e", "x", "z"],
    });
  });
  it("compares by value: members in another order are no change, and one change is one item", () => {
    const reordered: PartDocument = {
      parameters: [{ value: 2, unit: "mm", name: "h" }, { value: 3, name: "gone" }, { value: 1, name: "w" }],
      features: [{ type: "sketch", id: "s", plane: undefined }, { distance: 5, type: "extrude", id: "e" }, { type: "box", id: "x" }, { type: "fillet", id: "y" }],
      name: "A",
    };
    expect(changeSummary(base, reordered)).toEqual({ items: [], featureIds: [] });
    const edited = { ...reordered, features: reordered.features!.map((f) => (f.id === "e" ? { ...f, distance: 6 } : f)) };
    expect(changeSummary(base, edited)).toEqual({ items: ["edited Extrude 1"], featureIds: ["e"] });
  });
  it("says created without a previous document", () => {
    expect(changeSummary(null, base)).toEqual({ items: ["created A"], featureIds: ["s", "e", "x", "y"] });
  });
});

it("maps features to the bodies they made or changed", () => {
  const d: PartDocument = {
    features: [
      { id: "s", type: "sketch" },
      { id: "e", type: "extrude" },
      { id: "h", type: "hole" },
      { id: "c", type: "cylinder", operation: "new" },
      { id: "f", type: "fillet", target: "b1" },
      { id: "m", type: "mirror", features: ["e", "c"] },
      { id: "bad", type: "box", operation: "new" },
    ],
  };
  const ok = (id: string) => ({ id, status: "ok" });
  const r: PartReport = { revision: 1, features: ["s", "e", "h", "c", "f", "m"].map(ok).concat([{ id: "bad", status: "error" }]), bodies: [body("b1"), body("b2")] };
  expect(Object.fromEntries(featureBodies(d, r))).toEqual({ s: [], e: ["b1"], h: ["b1"], c: ["b2"], f: ["b1"], m: ["b1", "b2"] });
});

describe("attaching and reading the selection", () => {
  it("attaches an opened part with its saved state and shown meshes", async () => {
    setup({ get_document: () => doc(4) });
    const summary = { modelId: "p7", name: "Opened", kind: "part" as const, bodies: [{ bodyId: "b1", name: "b1", meshPath: "m/b1@4" }], revision: 4, dirty: true };
    store.getState().addModel(summary);
    await controller.attachPart(summary);
    const s = store.getState();
    expect((s.parts.p7!.report as PartReport).revision).toBe(4);
    expect(isModelDirty(s.models[0]!)).toBe(true);
    expect(s.shownMeshes["p7/b1"]).toBe("m/b1@4");
    setup({ get_document: () => Promise.reject({ code: "io", message: "gone" }) });
    await controller.attachPart({ ...summary, name: "Lost" });
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([["Could not read Lost", "gone"]]);
  });

  it("rebuilds through get_document when the shell has no rebuild command", async () => {
    host = new FakeHost({ get_document: () => doc(3) });
    store = createUiStore();
    meshes = new Meshes();
    const source = { ...createModelSource(host), rebuildPart: undefined };
    controller = new PartController({ store, source, meshes });
    controller.adoptPart("p1", doc(2), null, true);
    await controller.rebuild();
    expect(meshes.loads.at(-1)!.options).toEqual({ force: true });
    expect(store.getState().status).toMatchObject({ state: "ready", message: "Rebuilt Bracket" });
  });

  it("gives the selected edges' polylines and faces' points of one model only", () => {
    setup();
    controller = new PartController({
      store,
      source: createModelSource(host),
      meshes,
      selectionGeometry: {
        edgePolyline: (key, id) => (key === "p1/b1" ? [[id, 0, 0], [id, 1, 0]] : null),
        facePoint: (key, id) => (key.startsWith("p1/") ? [id, id, id] : null),
      },
    });
    store.getState().setSelection([
      { bodyId: "p1/b1", kind: "edge", id: 3 },
      { bodyId: "p2/b1", kind: "edge", id: 4 },
      { bodyId: "p1/b1", kind: "face", id: 5 },
      { bodyId: "p1/b1", kind: "body" },
    ]);
    expect(controller.selectedEdgePoints("p1")).toEqual([{ bodyId: "p1/b1", points: [[3, 0, 0], [3, 1, 0]] }]);
    expect(controller.selectedFacePoints()).toEqual([{ bodyId: "p1/b1", faceId: 5, point: [5, 5, 5] }]);
  });

  it("waits for a running preview before showing the committed meshes again", async () => {
    let release: (v: unknown) => void = () => undefined;
    setup({ apply_operations: () => new Promise((r) => (release = r)) });
    controller.adoptPart("p1", doc(1), null, true);
    const running = controller.preview("p1", []);
    const waiting = controller.preview("p1", [2]);
    const ended = controller.endPreview("p1");
    expect(await waiting).toBeNull();
    await vi.advanceTimersByTimeAsync(60);
    release(doc(1));
    await running;
    await vi.advanceTimersByTimeAsync(20);
    await ended;
    expect(controller.isPreviewActive("p1")).toBe(false);
    expect(host.calls("apply_operations")).toHaveLength(1);
  });
});

describe("the selection across previews and commits", () => {
  // Each mesh path is one numbering of the body's edges: edge id → midpoint.
  const numberings: Record<string, Record<number, [number, number, number]>> = {
    "m/b1@2": { 1: [0, 0, 7.5], 2: [20, 0, 7.5], 3: [0, 30, 7.5] },
    "m/b1@preview": { 1: [10, 0, 0], 2: [0, 15, 15], 9: [20, 0, 7.5] },
    "m/b1@3": { 5: [0, 0, 7.5], 7: [20, 0, 7.5], 8: [0, 30, 7.5] },
    "m/b1@4": { 1: [50, 0, 0] },
  };
  let shown = "m/b1@2";
  const geometry = {
    edgePolyline: (key: string, id: number): Array<[number, number, number]> | null => {
      const p = key === "p1/b1" ? numberings[shown]![id] : undefined;
      return p ? [[p[0], p[1], p[2] - 1], [p[0], p[1], p[2] + 1]] : null;
    },
    facePoint: () => null,
    ids: (key: string) => (key === "p1/b1" ? Object.keys(numberings[shown]!).map(Number) : []),
  };
  const state = (revision: number, meshPath: string) => {
    const d = doc(revision);
    d.report.bodies = [{ ...body("b1"), meshPath }];
    return d;
  };

  beforeEach(() => {
    setup({ apply_operations: (a) => (a.dryRun ? state(2, "m/b1@preview") : state(3, "m/b1@3")) });
    meshes.loadPartMeshes = async (modelId: string, bodies: BodyRecord[], options: unknown = {}) => {
      meshes.loads.push({ modelId, bodies, options });
      shown = bodies[0]?.meshPath ?? shown;
      return true;
    };
    controller = new PartController({ store, source: createModelSource(host), meshes, selectionGeometry: geometry });
    shown = "m/b1@2";
    controller.adoptPart("p1", state(2, "m/b1@2"), null, true);
  });

  const edges = () => store.getState().selection.map((r) => `${r.bodyId}:${r.id}`);

  it("keeps the selection off a preview's body and back on the committed one when the preview ends", async () => {
    store.getState().setSelection([{ bodyId: "p1/b1", kind: "edge", id: 2 }, { bodyId: "p2/b1", kind: "body" }]);
    await controller.preview("p1", [{ op: "add_feature" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toBe("m/b1@preview");
    // Edge 2 of the preview's body is another edge: nothing of the part shows as selected meanwhile.
    expect(store.getState().selection).toEqual([{ bodyId: "p2/b1", kind: "body" }]);
    await controller.endPreview("p1");
    expect(edges()).toEqual(["p2/b1:undefined", "p1/b1:2"]);
  });

  // A dry run slower than the end's wait for it (a fillet on a loaded machine) answers after the preview ended
  // or after the form committed: its meshes must not come back, nor may it take the selection aside.
  it.each([
    ["ended", async () => controller.endPreview("p1")],
    ["committed", async () => (controller.supersedePreview("p1"), void (await controller.apply("p1", [{ op: "add_feature" }])))],
  ])("shows no preview answered after it was %s, and leaves the selection on the committed body", async (what, end) => {
    let release: (v: unknown) => void = () => undefined;
    host.answer("apply_operations", (a) => (a.dryRun ? new Promise((r) => (release = r)) : state(3, "m/b1@3")));
    store.getState().setSelection([{ bodyId: "p1/b1", kind: "edge", id: 2 }]);
    // One preview shown, then a second one of the next draft that answers late.
    const first = controller.preview("p1", [{ op: "add_feature" }]);
    release(state(2, "m/b1@preview"));
    await first;
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toBe("m/b1@preview");
    const late = controller.preview("p1", [{ op: "add_feature", radius: 2 }]);
    await vi.advanceTimersByTimeAsync(0);
    const ending = end();
    await vi.advanceTimersByTimeAsync(2500);
    await ending;
    const committed = what === "ended" ? "m/b1@2" : "m/b1@3";
    expect(shown).toBe(committed);
    release(state(2, "m/b1@preview"));
    expect(await late).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toBe(committed);
    expect(controller.isPreviewActive("p1")).toBe(false);
    expect(edges()).toEqual([what === "ended" ? "p1/b1:2" : "p1/b1:7"]);
  });

  it("maps the selection onto the committed body by place, and clears what the change reshaped with a hint", async () => {
    store.getState().setSelection([{ bodyId: "p1/b1", kind: "edge", id: 2 }, { bodyId: "p1/b1", kind: "edge", id: 3 }]);
    await controller.preview("p1", [{ op: "add_feature" }]);
    await vi.advanceTimersByTimeAsync(0);
    const result = await controller.apply("p1", [{ op: "add_feature" }]);
    expect(result.ok).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toBe("m/b1@3");
    expect(edges()).toEqual(["p1/b1:7", "p1/b1:8"]);
    controller.adoptPart("p1", state(4, "m/b1@4"), null, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().selection).toEqual([]);
    expect(store.getState().status.message).toBe("Selection cleared of 2 selected entities: the change reshaped them; select again to continue");
    // The notice goes with the user's next selection, and stays gone after it.
    store.getState().setSelection([{ bodyId: "p1/b1", kind: "face", id: 1 }]);
    expect(store.getState().status.message).toBe("Ready");
    store.getState().setStatus({ message: "Sketch 2 rebuilt" });
    store.getState().setSelection([]);
    expect(store.getState().status.message).toBe("Sketch 2 rebuilt");
  });
});
