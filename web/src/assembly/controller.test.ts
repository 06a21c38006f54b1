import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource } from "../bridge/model_source";
import { createUiStore, isModelDirty } from "../store/ui_store";
import { AssemblyController } from "./controller";
import { linkAssemblies } from "./link";
import { translation } from "./matrix";
import { assembly, meshBytes, RecordingViewport, type ComponentShape } from "./test_fixtures";
import type { AssemblyState } from "./types";

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(initial: AssemblyState | null = null, options: { settleMs?: number } = {}) {
  const host = new FakeHost();
  const fetched: string[] = [];
  const source = createModelSource(host, async (url) => {
    fetched.push(decodeURIComponent(url.replace("kmesh://localhost/", "")));
    return { ok: true, status: 200, arrayBuffer: async () => meshBytes() };
  });
  const store = createUiStore();
  const vp = new RecordingViewport();
  const saved: string[] = [];
  const ctl = new AssemblyController({ store, source, viewport: () => vp, settleMs: options.settleMs ?? 0, onSaved: (p) => saved.push(p) });
  if (initial) {
    store.getState().addModel({ modelId: "a1", name: initial.document.name, kind: "assembly", bodies: [], revision: initial.report.revision });
    store.getState().setAssembly("a1", initial);
  }
  const state = () => store.getState();
  const toasts = () => state().toasts.map((t) => [t.kind, t.title, t.message]);
  return { host, source, store, vp, ctl, fetched, saved, state, toasts };
}

const two: ComponentShape[] = [
  { id: "c1", fixed: true, dof: 0, at: [0, 0, 0] },
  { id: "c2", at: [30, 0, 0], size: 12.34567 },
];

describe("inserting components", () => {
  it("places the first component without a transform and the next 20 mm beyond the largest box", async () => {
    const t = setup(assembly([]));
    let next = assembly([{ id: "c1" }], { revision: 2 });
    t.host.answer("apply_assembly_operations", () => next);
    expect(await t.ctl.insertComponent("a1", { model: "m7" })).toBe(true);
    expect(t.host.calls("apply_assembly_operations")[0]!.ops).toEqual([{ op: "add_component", component: { source: { model: "m7" } } }]);
    expect(t.toasts()).toEqual([["success", "Inserted C1", "Add mates to position it (Assembly ▸ Mate)."]]);

    t.store.getState().setAssembly("a1", assembly(two, { revision: 2 }));
    next = assembly([...two, { id: "c3", name: "Shaft" }], { revision: 3 });
    await t.ctl.insertComponent("a1", { step: "/x/s.step" }, "Shaft");
    const op = (t.host.calls("apply_assembly_operations")[1]!.ops as Array<{ component: unknown }>)[0]!;
    expect(op.component).toEqual({ source: { step: "/x/s.step" }, name: "Shaft", transform: { position: [62.3457, 0, 0] } });
    expect(t.toasts().at(-1)![1]).toBe("Inserted Shaft");
  });
});

describe("accepting states", () => {
  it("ignores older revisions and refreshes only the name on the same revision", async () => {
    const t = setup(assembly(two, { revision: 5 }));
    await t.ctl.accept("a1", assembly([], { revision: 4 }), { own: false });
    expect(t.ctl.state("a1")!.document.components).toHaveLength(2);
    await t.ctl.accept("a1", assembly([], { revision: 5, name: "Renamed" }), { own: false });
    expect(t.ctl.state("a1")!.document.components).toHaveLength(2);
    expect(t.state().models[0]!.name).toBe("Renamed");
    expect(t.state().toasts).toEqual([]);
  });

  it("follows an assistant's save of the revision shown or of one its event is the first to bring", async () => {
    const cases = [
      { what: "the save of the revision shown", edits: [3], saved: 3, dirty: false },
      { what: "the save brings the last edits", edits: [3, 4], saved: 9, dirty: false },
      { what: "an edit that follows the save", edits: [3], saved: 3, after: 4, dirty: true },
    ];
    for (const c of cases) {
      const t = setup(assembly(two, { revision: 2 }));
      const summary = (revision: number, dirty: boolean) => ({ modelId: "a1", name: "Box", kind: "assembly" as const, bodies: [], revision, sourcePath: "/w/box.vtasm", dirty });
      const event = (revision: number, dirty: boolean, saved = false) =>
        t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", source: "Claude", ...assembly(two, { revision }), summary: summary(revision, dirty), ...(saved ? { savedPath: "/w/box.vtasm" } : {}) });
      for (const r of c.edits) await event(r, true);
      await event(c.saved, false, true);
      if (c.after !== undefined) await event(c.after, true);
      const s = t.state();
      expect(isModelDirty(s.models[0]!), c.what).toBe(c.dirty);
    }
  });

  it("announces a failing mate once per distinct message", async () => {
    const mates = [{ id: "m1", type: "distance", a: { component: "c1" }, b: { component: "c2" } }];
    const t = setup(assembly(two, { revision: 1, mates }));
    const failing = (revision: number, message?: string) =>
      assembly(two, { revision, mates, mateStatus: { m1: { status: "conflicting", message } } });
    await t.ctl.accept("a1", failing(2, "too far"), { own: true });
    await t.ctl.accept("a1", failing(3, "too far"), { own: true });
    await t.ctl.accept("a1", failing(4), { own: true });
    expect(t.toasts()).toEqual([
      ["error", "Mate m1 conflicts", "too far"],
      ["error", "Mate m1 conflicts", "The mate cannot be satisfied."],
    ]);
    expect(t.state().toasts[0]!.timeoutMs).toBe(9000);
  });

  it("tells own changes from outside ones in toasts and the status line", async () => {
    const mates = [{ id: "m1", type: "parallel", a: { component: "c1" }, b: { component: "c2" } }];
    const t = setup(assembly(two, { revision: 1 }), { settleMs: 20 });
    t.host.answer("apply_assembly_operations", () => {
      // The shell announces the change while the operation is still in flight.
      void t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", ...assembly(two, { revision: 2, solve: { status: "fully_constrained", dof: 0 } }) });
      return assembly(two, { revision: 2, solve: { status: "fully_constrained", dof: 0 } });
    });
    await t.ctl.apply("a1", [{ op: "rebuild" }]);
    expect(t.state().status.message).toBe("Box solved (revision 2, fully constrained)");
    await new Promise((r) => setTimeout(r, 30));
    await t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", source: "  Claude ", ...assembly(two, { revision: 3, mates }) });
    expect(t.toasts()).toEqual([["info", "Claude updated Box", "2 components · 1 mate"]]);
    expect(t.state().status).toMatchObject({ state: "ready", message: "Box solved (revision 3, under constrained, 6 DOF) · Claude", kernelMs: 3 });
    // A change without an author is the window's or the shell's own, whenever it comes: no toast.
    await t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", ...assembly(two, { revision: 4, errors: 1 }) });
    expect(t.toasts()).toHaveLength(1);
    expect(t.state().status).toMatchObject({ state: "error", message: "Box: 1 problem" });
    await t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", source: "AI assistant", ...assembly(two, { revision: 5 }) });
    expect(t.toasts().at(-1)).toEqual(["info", "AI assistant updated Box", "2 components · 0 mates"]);
  });

  it("tells its listeners of an assistant's save to a file the window does not name, with the name shown before", async () => {
    const t = setup(assembly(two, { revision: 2 }));
    const heard: Array<[string, string, string, string, string | null | undefined, string]> = [];
    const off = t.ctl.onSavedElsewhere((id, path, author, shown) => {
      const now = t.state().models[0]!;
      heard.push([id, path, author, shown, now.sourcePath, now.name]);
    });
    const summary = (name: string, revision: number, sourcePath: string) => ({ modelId: "a1", name, kind: "assembly" as const, bodies: [], revision, sourcePath, dirty: false });
    // Renamed by the shell to the file's name: a new revision; then the same file again; then another file
    // under the assembly's own name (the same revision).
    const events = [
      { source: "Claude", savedPath: "/ai/Frame.vtasm", ...assembly(two, { revision: 3, name: "Frame" }), summary: summary("Frame", 3, "/ai/Frame.vtasm") },
      { source: "Claude", savedPath: "/ai/Frame.vtasm", ...assembly(two, { revision: 3, name: "Frame" }), summary: summary("Frame", 3, "/ai/Frame.vtasm") },
      { source: "", savedPath: "/ai/b/frame.vtasm", ...assembly(two, { revision: 3, name: "Frame" }), summary: summary("Frame", 3, "/ai/b/frame.vtasm") },
    ];
    for (const e of events) await t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", ...e });
    expect(heard).toEqual([
      ["a1", "/ai/Frame.vtasm", "Claude", "Box", "/ai/Frame.vtasm", "Frame"],
      ["a1", "/ai/b/frame.vtasm", "AI assistant", "Frame", "/ai/b/frame.vtasm", "Frame"],
    ]);
    // The save is said by its listener, not as an update of the assembly.
    expect(t.toasts()).toEqual([]);
    off();
    await t.ctl.onModelChanged({ modelId: "a1", kind: "assembly", source: "Claude", savedPath: "/ai/c.vtasm", ...assembly(two, { revision: 4, name: "c" }), summary: summary("c", 4, "/ai/c.vtasm") });
    expect(heard).toHaveLength(2);
  });

  it("fetches each mesh path once for instances sharing a definition", async () => {
    const t = setup(assembly([]));
    const shared = assembly([{ id: "c1", definition: "bolt" }, { id: "c2", definition: "bolt", at: [20, 0, 0] }], { revision: 2 });
    await t.ctl.accept("a1", shared, { own: true });
    expect(t.fetched).toEqual(["/m/bolt-0.kdm"]);
    expect(t.vp.bodyIds().sort()).toEqual(["a1/c1/b0", "a1/c2/b0"]);
    expect(t.vp.fits).toBe(1);
  });
});

describe("applying operations", () => {
  it.each([
    [{ code: "bad_request", message: "unknown mate", hint: "check the id" }, "Invalid change", "unknown mate (check the id)"],
    [{ code: "conflict", message: "locked" }, "Change rejected", "locked"],
  ])("shows a rejection %#", async (body, title, message) => {
    const t = setup(assembly(two));
    t.host.answer("apply_assembly_operations", () => {
      throw { ...body, opIndex: 0 };
    });
    const result = await t.ctl.apply("a1", [{ op: "remove_mate", id: "x" }]);
    expect(result).toEqual({ ok: false, error: { message, code: body.code, id: undefined, opIndex: 0 } });
    expect(t.toasts()).toEqual([["error", title, message]]);
    expect(t.ctl.state("a1")!.report.revision).toBe(1);
    await t.ctl.apply("a1", [], { quiet: true });
    expect(t.state().toasts).toHaveLength(1);
  });

  it("refuses without the shell's assembly commands", async () => {
    const store = createUiStore();
    const ctl = new AssemblyController({ store, source: {}, viewport: () => null });
    expect(ctl.available).toBe(false);
    expect(await ctl.apply("a1", [])).toEqual({ ok: false, error: { message: "Assemblies are not available" } });
  });

  it("creates a numbered assembly and marks it saved", async () => {
    const t = setup(assembly([]));
    t.host.answer("new_assembly", (args) => ({ modelId: "a2", ...assembly([], { name: String(args.name), revision: 0 }) }));
    expect(await t.ctl.newAssembly()).toBe("a2");
    expect(t.host.calls("new_assembly")).toEqual([{ name: "Assembly 2" }]);
    expect(t.state()).toMatchObject({ activeModelId: "a2", status: { state: "ready", message: "Created Assembly 2" } });
    expect(isModelDirty(t.state().models.find((m) => m.modelId === "a2")!)).toBe(false);
    t.host.answer("new_assembly", () => {
      throw { code: "io", message: "disk full" };
    });
    expect(await t.ctl.newAssembly("X")).toBeNull();
    expect(t.toasts()).toEqual([["error", "Could not create an assembly", "disk full"]]);
  });

  it("undo errors: a bad request only sets the status, others toast", async () => {
    const t = setup(assembly(two));
    t.store.getState().setActiveModel("a1");
    t.host.answer("undo", () => {
      throw { code: "bad_request", message: "nothing to undo" };
    });
    await t.ctl.undo();
    expect(t.state().status).toMatchObject({ state: "idle", message: "nothing to undo" });
    t.host.answer("redo", () => {
      throw { code: "internal", message: "boom" };
    });
    await t.ctl.redo("a1");
    expect(t.toasts()).toEqual([["error", "Redo failed", "boom"]]);
  });
});

describe("saving and exporting", () => {
  it("saves to the source path, and a cancelled chooser shows nothing", async () => {
    const t = setup(assembly(two, { revision: 4 }));
    t.store.getState().updateModel({ ...t.state().models[0]!, sourcePath: "/d/box.vtasm", revision: 4, dirty: true });
    t.host.answer("save_part", (a) => ({ path: a.path }));
    expect(await t.ctl.save("a1")).toBe(true);
    expect(t.host.calls("save_part")).toEqual([{ modelId: "a1", path: "/d/box.vtasm" }]);
    expect(t.toasts()).toEqual([["success", "Saved box.vtasm", "/d/box.vtasm"]]);
    expect(isModelDirty(t.state().models[0]!)).toBe(false);
    expect(t.saved).toEqual(["/d/box.vtasm"]);

    t.host.answer("pick_save_file", () => null);
    expect(await t.ctl.saveAs("a1")).toBe(false);
    expect(t.state().toasts).toHaveLength(1);
  });

  it.each([
    [[], ["success", "Exported STEP", "/o/box.step · 10.1 KB"]],
    [["w1", "w2"], ["warning", "Exported STEP with 2 warnings", "/o/box.step · 10.1 KB"]],
  ])("reports an export with warnings %j", async (warnings, toast) => {
    const t = setup(assembly(two));
    t.host.answer("pick_save_file", () => "/o/box.step").answer("export_model", () => ({ path: "/o/box.step", bytes: 10342, warnings }));
    await t.ctl.exportModel("step", "a1");
    expect(t.toasts()).toEqual([toast]);
    expect(t.state().status.message).toBe("Exported /o/box.step");
  });
});

describe("picks, explode and drag", () => {
  it("turns a pick into a reference in the component's frame", () => {
    const t = setup(assembly([{ id: "c1" }, { id: "c2", at: [30, 5, 0], bodies: 2 }]));
    expect(t.ctl.refForPick("a1", "a1/c2/b1", "face", [31.23456, 5.5, 1 / 3])).toEqual({ component: "c2", body: "b1", face: { near: [[1.2346, 0.5, 0.3333]] } });
    expect(t.ctl.refForPick("a1", "a1/c2/b0", "edge", [30, 5, 0])).toEqual({ component: "c2", edge: { near: [[0, 0, 0]] } });
    expect(t.ctl.refForPick("a1", "a1/zz/b0", "face", [0, 0, 0])).toBeNull();
  });

  it("spreads ok components from the centre and returns them at factor 0", async () => {
    const t = setup(assembly([]));
    await t.ctl.accept("a1", assembly([{ id: "c1" }, { id: "c2", at: [30, 0, 0] }, { id: "c3", at: [90, 0, 0], status: "error" }], { revision: 2 }), { own: true });
    t.ctl.setExplode("a1", 0.5);
    // Centre of the ok boxes: x = 20; component centres 5 and 35.
    expect(t.vp.shift("a1/c1/b0")).toEqual([-7.5, 0, 0]);
    expect(t.vp.shift("a1/c2/b0")).toEqual([7.5, 0, 0]);
    expect(t.vp.shift("a1/c3/b0")).toBeNull();
    t.ctl.setExplode("a1", 0);
    expect(t.vp.transforms.size).toBe(0);
  });

  it("solves only the newest target and commits the moved components at the end", async () => {
    const t = setup(assembly(two));
    const answers: Array<(v: unknown) => void> = [];
    t.host.answer("solve_assembly", () => new Promise((r) => answers.push(r)));
    t.host.answer("apply_assembly_operations", () => assembly(two, { revision: 2 }));
    expect(t.ctl.dragStart("a1", "c1", [0, 0, 0])).toBe(false);
    expect(t.ctl.dragStart("a1", "c2", [30, 0, 0])).toBe(true);
    t.ctl.dragMove([31, 0, 0]);
    t.ctl.dragMove([32, 0, 0]);
    t.ctl.dragMove([33, 0, 0]);
    await flush();
    answers.shift()!({ transforms: [{ componentId: "c2", matrix: translation([31, 0, 0]), transform: { position: [31, 0, 0] } }], moved: ["c2"] });
    await flush();
    expect(t.vp.shift("a1/c2/b0")).toEqual([1, 0, 0]);
    answers.shift()!({ transforms: [{ componentId: "c2", matrix: translation([33, 0, 0]), transform: { position: [33, 0, 0] } }], moved: ["c2"] });
    await t.ctl.dragEnd();
    expect(t.host.calls("solve_assembly").map((c) => (c.drag as { target: number[] }).target)).toEqual([[31, 0, 0], [33, 0, 0]]);
    expect(t.host.calls("apply_assembly_operations")).toEqual([
      { modelId: "a1", ops: [{ op: "update_component", id: "c2", patch: { transform: { position: [33, 0, 0] } } }], dryRun: false, strict: false },
    ]);
    expect(t.vp.transforms.size).toBe(0);
  });

  it("moves a turned component by the solved matrix times the inverse of its current one", async () => {
    const t = setup(assembly(two));
    // A quarter turn about z at the component's own place (30, 0, 0).
    const turned = [0, -1, 0, 30, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    t.host.answer("solve_assembly", () => ({ transforms: [{ componentId: "c2", matrix: turned }], moved: ["c2"] }));
    t.ctl.dragStart("a1", "c2", [30, 0, 0]);
    t.ctl.dragMove([31, 0, 0]);
    await flush();
    await flush();
    expect(t.vp.shift("a1/c2/b0")).toEqual([30, -30, 0]);
    t.ctl.dragCancel();
    expect(t.vp.transforms.size).toBe(0);
  });

  it("drops the exploded display while dragging and puts it back afterwards", async () => {
    const t = setup(assembly([]));
    await t.ctl.accept("a1", assembly([{ id: "c1", fixed: true, dof: 0 }, { id: "c2", at: [30, 0, 0] }], { revision: 2 }), { own: true });
    t.ctl.setExplode("a1", 1);
    expect(t.vp.shift("a1/c2/b0")).toEqual([15, 0, 0]);
    t.host.answer("solve_assembly", () => ({ transforms: [], moved: [] }));
    t.ctl.dragStart("a1", "c2", [30, 0, 0]);
    expect(t.vp.transforms.size).toBe(0);
    t.ctl.dragMove([31, 0, 0]);
    await t.ctl.dragEnd();
    expect(t.vp.shift("a1/c2/b0")).toEqual([15, 0, 0]);
  });

  it("sends nothing when the last solve moved nothing, and reports solve failures", async () => {
    const t = setup(assembly(two));
    t.host.answer("solve_assembly", () => ({ transforms: [{ componentId: "c2", matrix: translation([30, 0, 0]) }], moved: [] }));
    t.ctl.dragStart("a1", "c2", [30, 0, 0]);
    t.ctl.dragMove([30, 0, 0]);
    await t.ctl.dragEnd();
    expect(t.host.calls("apply_assembly_operations")).toEqual([]);
    t.host.answer("solve_assembly", () => {
      throw { code: "bad_request", message: "component 'c2' is fixed" };
    });
    t.ctl.dragStart("a1", "c2", [30, 0, 0]);
    t.ctl.dragMove([40, 0, 0]);
    await t.ctl.dragEnd();
    expect(t.state().status).toMatchObject({ state: "error", message: "Drag: component 'c2' is fixed" });
    expect(t.host.calls("apply_assembly_operations")).toEqual([]);
  });
});

describe("linking to the shell", () => {
  it("reads an assembly that appears, follows its change events, and ends move mode without one", async () => {
    const host = new FakeHost().answer("get_assembly", () => assembly(two, { revision: 3 }));
    const source = createModelSource(host, async () => ({ ok: true, status: 200, arrayBuffer: async () => meshBytes() }));
    const store = createUiStore();
    const vp = new RecordingViewport();
    const link = linkAssemblies(store, source, () => vp);
    store.getState().addModel({ modelId: "a1", name: "Box", kind: "assembly", bodies: [], revision: 3 });
    await flush();
    await flush();
    expect(host.calls("get_assembly")).toEqual([{ modelId: "a1" }]);
    expect(isModelDirty(store.getState().models[0]!)).toBe(false);
    const seen: boolean[] = [];
    link.onMoveMode(() => seen.push(link.moveMode()));
    link.setMoveMode(true);
    expect(link.moveMode()).toBe(true);
    link.setMoveMode(false); // Escape in the window
    link.setMoveMode(false);
    link.setMoveMode(true);
    expect(seen).toEqual([true, false, true]);
    host.emit("vantorel://model-changed", { modelId: "a1", kind: "assembly", source: "Claude", ...assembly(two, { revision: 4 }) });
    await flush();
    expect(store.getState().toasts.map((t) => t.title)).toEqual(["Claude updated Box"]);
    store.getState().addModel({ modelId: "p1", name: "Part", kind: "part", bodies: [] });
    expect(link.moveMode()).toBe(false);
    expect(seen).toEqual([true, false, true, false]);
    link.dispose();
  });
});
