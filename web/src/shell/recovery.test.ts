import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { deleteDialog, deleteOperations, deleteStrict, featureToDelete } from "../flows/delete_feature";
import { AutosaveMemory, discardSnapshots, keepRefusals, kKeptAtQuitText, kRecoveryText, recoverButton, recoverChecked, recoveryLine, recoveryText, runRecoveryTimer, type RecoveryEntry, type SketchWork } from "./recovery";

const entry = (id: string, kind?: RecoveryEntry["kind"], extra: Partial<RecoveryEntry> = {}): RecoveryEntry => ({ id, modelId: `m${id}`, name: `N${id}`, revision: 4, savedAt: 0, ...(kind ? { kind } : {}), ...extra });

describe("recovery dialog", () => {
  it("labels the primary button by what is checked", () => {
    expect(recoverButton([entry("1", "assembly")], new Set(["1"]))).toEqual({ label: "Recover assembly", disabled: false });
    expect(recoverButton([entry("1")], new Set(["1"]))).toEqual({ label: "Recover part", disabled: false });
    expect(recoverButton([entry("1", "assembly")], new Set())).toEqual({ label: "Recover 0 selected", disabled: true });
    expect(recoverButton([entry("1"), entry("2")], new Set(["1", "2"]))).toEqual({ label: "Recover all", disabled: false });
    expect(recoverButton([entry("1"), entry("2"), entry("3")], new Set(["3"]))).toEqual({ label: "Recover 1 selected", disabled: false });
  });

  it.each([
    [[entry("1", undefined, { keptAtQuit: true }), entry("2", "drawing", { keptAtQuit: true })], kKeptAtQuitText],
    [[entry("1", undefined, { keptAtQuit: true }), entry("2")], kRecoveryText],
    [[entry("1")], kRecoveryText],
  ])("calls a quit that kept the work no crash (%#)", (entries, text) => {
    expect(recoveryText(entries)).toBe(text);
  });

  it("describes an entry by kind, file, age and revision", () => {
    expect(recoveryLine(entry("1", "drawing", { sourcePath: "/w/plan.vtdrw", savedAt: 0 }), 120_000)).toBe("Drawing · plan.vtdrw · snapshot 2 min ago · revision 4");
    expect(recoveryLine(entry("2"), 10_000)).toBe("Never saved · snapshot just now · revision 4");
    expect(recoveryLine(entry("3", undefined, { sourcePath: "/w/u.vtpt", fileChanged: true }), 10_000)).toBe("u.vtpt · snapshot just now · revision 4 · the file changed on disk since");
  });

  it("says that a recovered model's file was written by another program since, and that Save asks", async () => {
    const store = createUiStore();
    await recoverChecked(
      {
        store,
        list: async () => [],
        open: async () => ({ modelId: "m9", name: "u", kind: "part", bodies: [], sourcePath: "/w/u.vtpt", fileChanged: true }),
        discard: async () => {},
        load: async () => {},
      },
      [entry("1", undefined, { sourcePath: "/w/u.vtpt", fileChanged: true })],
      new Set(["1"]),
    );
    expect(store.getState().toasts.map((t) => [t.kind, t.title])).toEqual([["warning", "Recovered u; u.vtpt changed on disk"]]);
    expect(store.getState().toasts[0]!.message).toContain("Save asks before writing over it");
  });

  it("recovers the checked entries in order, reports failures and reads the list again", async () => {
    const store = createUiStore();
    const loaded: ModelSummary[] = [];
    const left = await recoverChecked(
      {
        store,
        list: async () => [entry("3")],
        open: async (id) => {
          if (id === "2") throw { code: "io", message: "snapshot unreadable" };
          return { modelId: `m${id}`, name: `Part ${id}`, kind: "part", bodies: [] };
        },
        discard: async () => {},
        load: async (s) => void loaded.push(s),
      },
      [entry("1"), entry("2", undefined, { name: "" }), entry("3")],
      new Set(["1", "2"]),
    );
    expect(loaded).toEqual([{ modelId: "m1", name: "Part 1", kind: "part", bodies: [], dirty: true }]);
    expect(store.getState().toasts.map((t) => [t.kind, t.title, t.message])).toEqual([
      ["success", "Recovered Part 1", "Save it to keep the changes."],
      ["error", "Could not recover 2", "snapshot unreadable"],
    ]);
    expect(left.map((e) => e.id)).toEqual(["3"]);
  });

  it("marks a refused entry with its reason until it leaves the list", async () => {
    const store = createUiStore();
    const listed = [entry("1"), entry("2", "drawing")];
    const deps = {
      store,
      list: async () => listed.slice(),
      open: async (): Promise<ModelSummary> => {
        throw { code: "not_found", message: "its part was not kept" };
      },
      discard: async (id: string | null) => void listed.splice(listed.findIndex((e) => e.id === id), 1),
      load: async () => {},
    };
    const left = await recoverChecked(deps, listed.slice(), new Set(["2"]));
    expect(left.map((e) => [e.id, e.refused])).toEqual([["1", undefined], ["2", "its part was not kept"]]);
    // A later reading of the list (after another entry is recovered or discarded) still says why.
    const later = keepRefusals(await discardSnapshots(deps, "1"), left);
    expect(later.map((e) => [e.id, e.refused])).toEqual([["2", "its part was not kept"]]);
  });

  it("toasts a failed discard and still reads the list", async () => {
    const store = createUiStore();
    const left = await discardSnapshots({ store, list: async () => [entry("1")], open: async () => { throw 0; }, discard: async () => { throw new Error("locked"); }, load: async () => {} }, null);
    expect(store.getState().toasts[0]).toMatchObject({ kind: "error", title: "Could not discard the snapshot" });
    expect(left.length).toBe(1);
  });
});

describe("autosave", () => {
  it("snapshots changed models once per revision, retries failures and removes saved ones", async () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: true, revision: 2 });
    store.getState().addModel({ modelId: "s", name: "S", kind: "imported", bodies: [], dirty: true });
    const memory = new AutosaveMemory();
    const log: string[] = [];
    let failNext = false;
    const snap = async (id: string) => {
      log.push(`snapshot ${id}`);
      if (failNext) {
        failNext = false;
        throw new Error("disk full");
      }
    };
    const remove = async (id: string, revision?: number) => void log.push(`remove ${id} at ${revision}`);
    await memory.tick(store, snap, remove);
    await memory.tick(store, snap, remove);
    store.getState().updateModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: true, revision: 3 });
    failNext = true;
    await memory.tick(store, snap, remove);
    await memory.tick(store, snap, remove);
    store.getState().setSavedState("p", { dirty: false });
    await memory.tick(store, snap, remove);
    await memory.tick(store, snap, remove);
    expect(log).toEqual(["snapshot p", "snapshot p", "snapshot p", "remove p at 3"]);
    store.getState().setPrefs({ autosaveSeconds: 0 });
    store.getState().updateModel({ modelId: "p", name: "P", kind: "part", bodies: [], revision: 9 });
    expect(await memory.tick(store, snap, remove)).toEqual([]);
  });

  it("keeps an open sketch's unconfirmed work with its part, a saved one too, and drops the snapshot once it is gone", async () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: false, revision: 2 });
    const memory = new AutosaveMemory();
    const log: string[] = [];
    let work: SketchWork | null = { ops: [{ op: "update_feature", id: "s1" }], name: "Sketch 1" };
    const snap = async (id: string, sketch?: SketchWork) => void log.push(`snapshot ${id}${sketch ? ` with ${sketch.name} ${JSON.stringify(sketch.ops)}` : ""}`);
    const remove = async (id: string) => void log.push(`remove ${id}`);
    const tick = () => memory.tick(store, snap, remove, () => work);
    await tick();
    await tick();
    work = { ops: [{ op: "update_feature", id: "s1", patch: {} }], name: "Sketch 1" };
    await tick();
    work = null;
    await tick();
    expect(log).toEqual([
      'snapshot p with Sketch 1 [{"op":"update_feature","id":"s1"}]',
      'snapshot p with Sketch 1 [{"op":"update_feature","id":"s1","patch":{}}]',
      "remove p",
    ]);
  });

  it("tells of a snapshot that cannot be written once, and again after one was written", async () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: true, revision: 1 });
    const memory = new AutosaveMemory();
    const failing = [true, true, false, true];
    const snap = async () => {
      if (failing.shift()) throw new Error("the part holds more than 4194304 values and member names");
    };
    const remove = async () => undefined;
    const told = () => store.getState().toasts.map((t) => [t.kind, t.title, t.message]);
    for (let revision = 1; revision <= 4; ++revision) {
      store.getState().updateModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: true, revision });
      await memory.tick(store, snap, remove);
      if (revision === 2) expect(told()).toHaveLength(1);
    }
    const toast = ["error", "Could not keep a recovery snapshot of P", "the part holds more than 4194304 values and member names. Save it to keep its changes: a crash would lose them."];
    expect(told()).toEqual([toast, toast]);
  });
});

describe("deleting a feature", () => {
  const features = [
    { id: "f1", name: "Sketch1" },
    { id: "f2", name: "Extrude1", sketch: "f1" },
    { id: "f3", name: "Fillet1", edges: ["f2"] },
    { id: "f4", name: "Pattern1", features: ["f3"] },
    { id: "f5", name: "Chamfer1", of: "f2" },
  ];

  it("lists dependents through earlier ones and deletes them last-first", () => {
    const d = deleteDialog(features, "f2", "Ctrl+Z");
    expect(d.title).toBe("Delete Extrude1?");
    expect(d.lines).toEqual(["The feature Extrude1 will be removed. Undo (Ctrl+Z) brings it back.", "Used by: Fillet1, Pattern1, Chamfer1."]);
    expect(deleteOperations(features, "f2", d.dependents, true).map((o) => o.id)).toEqual(["f5", "f4", "f3", "f2"]);
    expect(deleteOperations(features, "f2", d.dependents, false)).toEqual([{ op: "delete_feature", id: "f2" }]);
    expect(deleteDialog(features, "f5", null).lines).toEqual(["The feature Chamfer1 will be removed. Undo brings it back."]);
  });

  it("says what deleting the feature alone leaves behind, and applies that batch leniently", () => {
    expect(deleteDialog(features, "f2", null).keptLine).toBe("Fillet1, Pattern1, Chamfer1 stay and fail without it until they are given another reference.");
    expect(deleteDialog(features, "f3", null).keptLine).toBe("Pattern1 stays and fails without it until it is given another reference.");
    expect(deleteDialog(features, "f5", null).keptLine).toBeNull();
    expect([deleteStrict(["f3"], true), deleteStrict(["f3"], false), deleteStrict([], false)]).toEqual([true, false, true]);
  });

  it("finds the feature from a selected body, else asks for a selection", () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "m", name: "M", kind: "part", bodies: [] });
    store.getState().setSelection([{ bodyId: "m/body-2", kind: "body" }]);
    const bodies = (id: string) => (id === "f2" ? ["body-1"] : id === "f5" ? ["body-2"] : []);
    expect(featureToDelete(store, features, bodies)).toBe("f5");
    store.getState().setSelection([{ bodyId: "m/body-2", kind: "face", id: 1 }]);
    expect(featureToDelete(store, features, bodies)).toBeNull();
    expect(store.getState().toasts[0]).toMatchObject({ kind: "info", title: "Select a feature to delete", timeoutMs: 3500 });
  });
});

describe("recovery timer", () => {
  it("follows the interval preference and stops at 0", () => {
    const store = createUiStore();
    const started: number[] = [];
    const cancelled: unknown[] = [];
    let next = 0;
    const stop = runRecoveryTimer(store, new AutosaveMemory(), async () => undefined, async () => undefined, {
      every: (_fn, ms) => (started.push(ms), ++next),
      cancel: (h) => void cancelled.push(h),
    });
    store.getState().setPrefs({ autosaveSeconds: 90 });
    store.getState().setPrefs({ decimals: 3 });
    store.getState().setPrefs({ autosaveSeconds: 0 });
    stop();
    expect([started, cancelled]).toEqual([[60000, 90000], [1, 2]]);
  });

  it("tells the shell at once when a sketch gets unconfirmed changes and when it loses them", async () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [], dirty: false, revision: 2 });
    store.getState().openSketch({ modelId: "p", featureId: "s1" });
    const log: string[] = [];
    const work: SketchWork = { ops: [{ op: "update_feature", id: "s1" }], name: "Sketch 1" };
    const stop = runRecoveryTimer(
      store,
      new AutosaveMemory(),
      async (id, sketch) => void log.push(`snapshot ${id}${sketch ? ` with ${sketch.name}` : ""}`),
      async (id) => void log.push(`remove ${id}`),
      { every: () => 1, cancel: () => undefined },
      () => (store.getState().sketchChanged ? work : null),
    );
    store.getState().setSketchChanged(true);
    await Promise.resolve();
    store.getState().closeSketch();
    await new Promise((r) => setTimeout(r, 0));
    stop();
    expect(log).toEqual(["snapshot p with Sketch 1", "remove p"]);
  });
});
