import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore, isModelDirty } from "../store/ui_store";
import { SaveExportFlow, type ChangedFileAnswer, type ChangedFileQuestion, type SaveExportDeps, type SaveExportSource } from "./save_export";

const cancel = { code: "cancelled", message: "dismissed" };

function setup(models: ModelSummary[], answers: Partial<Record<keyof SaveExportSource, (...args: unknown[]) => unknown>> = {}, extra: Partial<SaveExportDeps> = {}) {
  const store = createUiStore();
  for (const m of models) store.getState().addModel(m);
  const calls: Array<[string, ...unknown[]]> = [];
  const recent: string[] = [];
  const removed: string[] = [];
  const answer = (name: keyof SaveExportSource) => async (...args: unknown[]) => {
    calls.push([name, ...args]);
    const a = answers[name];
    return a ? a(...args) : { path: "/out/file", bytes: 2048 };
  };
  const source: SaveExportSource = {
    savePart: answer("savePart"), saveAssembly: answer("saveAssembly"), exportModel: answer("exportModel"),
    exportSketchDxf: answer("exportSketchDxf"), convertToPart: answer("convertToPart"),
  };
  const flow = new SaveExportFlow({
    store, source,
    recentAdd: (path) => recent.push(path),
    recoveryRemove: async (id) => void removed.push(id),
    clearAutosave: () => undefined,
    adoptPart: async (modelId, _doc, originPath) => {
      const summary: ModelSummary = { modelId, name: "pump", kind: "part", bodies: [], originPath, revision: 0 };
      store.getState().addModel(summary);
      return summary;
    },
    closeModel: async (id) => void calls.push(["closeModel", id]),
    askChangedFile: async () => "cancel",
    ...extra,
  });
  const toasts = () => store.getState().toasts.map(({ id: _id, ...t }) => t);
  return { store, flow, calls, recent, removed, toasts };
}

const part = (patch: Partial<ModelSummary> = {}): ModelSummary => ({ modelId: "p1", name: "Bracket", kind: "part", bodies: [], revision: 4, dirty: true, ...patch });

describe("saving", () => {
  it("saves a new part where its STEP file was, then records the path, revision and recent entry", async () => {
    const t = setup([part({ originPath: "/cad/in/pump.step" })], { savePart: () => ({ path: "/cad/in/Bracket.vtpt" }) });
    expect(await t.flow.save("p1", false)).toBe(true);
    expect(t.calls).toEqual([["savePart", "p1", null, "/cad/in/Bracket.vtpt"]]);
    const s = t.store.getState();
    expect(s.models[0]).toMatchObject({ sourcePath: "/cad/in/Bracket.vtpt", dirty: false });
    expect(isModelDirty(s.models[0]!)).toBe(false);
    expect(t.toasts()).toEqual([{ kind: "success", title: "Saved Bracket.vtpt", message: "/cad/in/Bracket.vtpt", timeoutMs: 3500 }]);
    expect(s.status.message).toBe("Saved /cad/in/Bracket.vtpt");
    expect([t.recent, t.removed, t.flow.lastFolder]).toEqual([["/cad/in/Bracket.vtpt"], ["p1"], "/cad/in"]);
  });

  it.each<[string, boolean, Partial<ModelSummary>, string, boolean]>([
    ["saved as a new name", true, { sourcePath: "/w/a.vtpt" }, "/w/Pump housing.vtpt", true],
    ["saved first under a typed name", false, {}, "/w/pump.VTPT", true],
    ["saved as under its own name", true, { sourcePath: "/w/a.vtpt" }, "/w/Bracket.vtpt", false],
    ["saved in place", false, { sourcePath: "/w/a.vtpt" }, "/w/a.vtpt", false],
  ])("a part %s is written once and the file's revision counts as saved", async (_what, saveAs, patch, chosen, renames) => {
    // The shell renames a part saved under another file's name and writes it again, announcing the renamed
    // revision before it answers with the revision the file holds.
    const t = setup([part(patch)], {
      savePart: (_id, path) => {
        const m = t.store.getState().models[0]!;
        if (renames) t.store.getState().updateModel({ ...m, name: chosen.replace(/^.*\//, "").replace(/\.vtpt$/i, ""), revision: 5 });
        return { path: path ?? chosen, revision: renames ? 5 : 4 };
      },
    });
    expect(await t.flow.save("p1", saveAs)).toBe(true);
    expect(t.calls.filter((c) => c[0] === "savePart").length).toBe(1);
    expect(t.store.getState().models[0]).toMatchObject({ sourcePath: chosen, dirty: false, revision: renames ? 5 : 4 });
    expect(isModelDirty(t.store.getState().models[0]!)).toBe(false);
  });

  it("leaves unsaved an edit shown since the save began, which the file does not hold", async () => {
    for (const [shown, written, dirty] of [[5, 4, true], [9, 4, true], [4, 4, false]] as const) {
      const t = setup([part({ sourcePath: "/w/a.vtpt" })], {
        savePart: () => {
          t.store.getState().updateModel({ ...t.store.getState().models[0]!, revision: shown, dirty: true });
          return { path: "/w/a.vtpt", revision: written };
        },
      });
      expect(await t.flow.save("p1", false)).toBe(true);
      expect(isModelDirty(t.store.getState().models[0]!), `${shown} shown, ${written} written`).toBe(dirty);
    }
  });

  it.each<[string, Partial<ModelSummary>, string]>([
    ["renamed by the shell to the file's name", { name: "Pump housing", revision: 5, sourcePath: "/ai/Pump housing.vtpt", dirty: false }, "/ai/Pump housing.vtpt"],
    ["under a name of its own", { sourcePath: "/ai/Bracket.vtpt", dirty: false }, "/ai/Bracket.vtpt"],
    ["while the user's next edit already came in", { name: "copy", revision: 6, sourcePath: "/ai/copy.vtpt", dirty: true }, "/ai/copy.vtpt"],
    ["of an assembly, renamed by the shell", { kind: "assembly", name: "Frame", revision: 3, sourcePath: "/ai/Frame.vtasm", dirty: false }, "/ai/Frame.vtasm"],
    ["of a drawing, renamed by the shell", { kind: "drawing", name: "sheet", revision: 7, sourcePath: "/ai/sheet.vtdrw", dirty: false }, "/ai/sheet.vtdrw"],
    ["of a drawing edited since", { kind: "drawing", name: "sheet", revision: 8, sourcePath: "/ai/sheet.vtdrw", dirty: true }, "/ai/sheet.vtdrw"],
  ])("an assistant's save, %s: the window says which file Save writes to now and writes nothing itself", async (_what, now, path) => {
    const t = setup([part(now)]);
    await t.flow.followSave("p1", path, "Claude", "Bracket");
    expect(t.calls).toEqual([]);
    const s = t.store.getState();
    expect(isModelDirty(s.models[0]!)).toBe(now.dirty === true);
    expect(t.toasts()).toEqual([{ kind: "info", title: `Claude saved Bracket as ${path.slice(4)}`, message: `Save now writes to ${path}`, timeoutMs: 9000 }]);
    expect(s.status.message).toBe(`Claude saved Bracket to ${path}`);
    expect([t.removed, t.recent]).toEqual([now.dirty ? [] : ["p1"], []]);
  });

  it.each<[string, ModelSummary, string, string]>([
    ["a part saved in place", part({ sourcePath: "/w/a.vtpt" }), "/w/a.vtpt", "Bracket"],
    ["a part saved as a new name", part({ sourcePath: "/w/a.vtpt" }), "/w/Pump.vtpt", "Pump"],
    ["an assembly", { modelId: "p1", name: "Robot", kind: "assembly", bodies: [], revision: 2 }, "/x/Robot.vtasm", "Robot"],
  ])("records %s in the recent files by its name, as an open does (no extension)", async (_what, model, path, name) => {
    const entries: Array<[string, string]> = [];
    // A part saved under another file's name arrives renamed by the shell's announcement before the answer.
    const announced = () => {
      const m = t.store.getState().models[0]!;
      if (m.kind === "part" && path !== m.sourcePath) t.store.getState().updateModel({ ...m, name, revision: (m.revision ?? 0) + 1 });
      return { path };
    };
    const t = setup([model], { savePart: announced, saveAssembly: () => ({ path }) }, { recentAdd: (p, n) => entries.push([p, n]) });
    await t.flow.save("p1", model.kind === "part" && path !== model.sourcePath);
    expect(entries).toEqual([[path, name]]);
  });

  it("writes a saved part in place and proposes its own path for save as", async () => {
    const t = setup([part({ sourcePath: "/w/a.vtpt" })], { savePart: (_id, path) => ({ path: path ?? "/w/b.vtpt" }) });
    await t.flow.save("p1", false);
    await t.flow.save("p1", true);
    expect(t.calls).toEqual([["savePart", "p1", "/w/a.vtpt", null], ["savePart", "p1", null, "/w/a.vtpt"]]);
  });

  it.each([
    [cancel, []],
    [{ code: "io", message: "disk full", hint: "free some space" }, [{ kind: "error", title: "Could not save Bracket", message: "disk full (free some space)" }]],
  ])("a failed save changes nothing and reports only real failures (%j)", async (error, toasts) => {
    const t = setup([part()], { savePart: () => Promise.reject(error) });
    const before = t.store.getState().models[0];
    expect(await t.flow.save("p1", false)).toBe(false);
    expect(t.store.getState().models[0]).toBe(before);
    expect(isModelDirty(t.store.getState().models[0]!)).toBe(true);
    expect([t.toasts(), t.recent]).toEqual([toasts, []]);
  });

  it.each<[string, Partial<ModelSummary>]>([
    ["part", { sourcePath: "/w/a.vtpt" }],
    ["assembly", { kind: "assembly", sourcePath: "/w/rig.vtasm" }],
  ])("asks before a save of a %s writes over a file another program wrote since, and takes the answer", async (_what, patch) => {
    const own = patch.sourcePath!;
    const refusal = (path: string) => ({ code: "bad_request", message: `cannot save "Bracket" to ${path}: the file changed on disk since "Bracket" was opened or last saved, so saving would write over it`, hint: "open the file again", path });
    const cases: Array<{ saveAs: boolean; answers: ChangedFileAnswer[]; refusals: number; calls: Array<[unknown, boolean]>; saved: boolean }> = [
      // Save anyway writes over the file asked about, to the model's own path.
      { saveAs: false, answers: ["overwrite"], refusals: 1, calls: [[own, false], [own, true]], saved: true },
      // The file written again before the answer: the answer is refused too, and the question comes again.
      { saveAs: false, answers: ["overwrite", "cancel"], refusals: 2, calls: [[own, false], [own, true]], saved: false },
      // Save As from the question picks another name (no path: the chooser).
      { saveAs: false, answers: ["saveAs"], refusals: 1, calls: [[own, false], [null, false]], saved: true },
      // A Save As onto a changed file the model knew asks too, and Save anyway writes to the file chosen.
      { saveAs: true, answers: ["overwrite"], refusals: 1, calls: [[null, false], ["/w/chosen", true]], saved: true },
    ];
    for (const c of cases) {
      let refusals = c.refusals;
      const save = (...args: unknown[]) => {
        const path = (args[1] as string | null) ?? "/w/chosen";
        if (refusals-- > 0) throw refusal(path);
        return { path };
      };
      const questions: ChangedFileQuestion[] = [];
      const answers = [...c.answers];
      const t = setup([part(patch)], { savePart: save, saveAssembly: save }, { askChangedFile: async (q) => (questions.push(q), answers.shift() ?? "cancel") });
      expect(await t.flow.save("p1", c.saveAs)).toBe(c.saved);
      expect(questions.length).toBe(c.answers.length);
      const asked = c.saveAs ? "chosen" : own.replace(/^.*\//, "");
      // The question names its model, so that it goes when the model closes before the answer.
      expect(questions[0]).toMatchObject({ title: `${asked} changed on disk`, modelId: "p1", name: "Bracket" });
      expect(questions[0]!.lines.join(" ")).toContain("Save anyway writes Bracket over it; Save As keeps both.");
      expect(t.calls.map((call) => [call[2], call.includes(true)])).toEqual(c.calls);
      expect(t.store.getState().models[0]!.dirty).toBe(!c.saved);
      // The question is its own dialog, never a toast that newer toasts push away.
      expect(t.toasts().some((toast) => toast.title.includes("changed on disk"))).toBe(false);
    }
  });

  it("saves an assembly through its chooser without proposing a path or keeping its folder", async () => {
    const t = setup([{ modelId: "a1", name: "Robot", kind: "assembly", bodies: [], revision: 2, dirty: true }], { saveAssembly: () => ({ path: "/x/Robot.vtasm" }) });
    await t.flow.save("a1", false);
    expect(t.calls).toEqual([["saveAssembly", "a1", null]]);
    expect([t.flow.lastFolder, t.removed, isModelDirty(t.store.getState().models[0]!)]).toEqual(["", [], false]);
  });
});

describe("exporting", () => {
  it("exports a view-only STEP model beside itself under another name", async () => {
    const t = setup([{ modelId: "s1", name: "gear.step", kind: "imported", bodies: [], sourcePath: "C:\\work\\gear.step" }], {
      exportModel: () => ({ path: "C:\\work\\gear-export.step", bytes: 15462, warnings: [] }),
    });
    await t.flow.exportModel("s1", "step");
    expect(t.calls).toEqual([["exportModel", "s1", "step", null, "C:\\work\\gear-export.step"]]);
    expect(t.toasts()).toEqual([{ kind: "success", title: "Exported STEP", message: "C:\\work\\gear-export.step · 15.1 KB", timeoutMs: 4500 }]);
    expect([t.store.getState().status.message, t.flow.lastFolder]).toEqual(["Exported C:\\work\\gear-export.step", "C:\\work"]);
  });

  it("lists export warnings in a warning toast", async () => {
    const t = setup([part()], { exportModel: () => ({ path: "/o/b.stl", bytes: 512, warnings: ["open shell", "tiny faces"] }) });
    await t.flow.exportModel("p1", "stl");
    expect(t.toasts()).toEqual([{ kind: "warning", title: "Exported STL with 2 warnings", message: "/o/b.stl · 0.5 KB", details: ["open shell", "tiny faces"] }]);
  });

  it.each([
    [cancel, "idle", "Ready", []],
    [{ code: "kernel", message: "no solid" }, "error", "Export failed: no solid", [{ kind: "error", title: "Could not export Bracket", message: "no solid" }]],
  ])("a failed export (%j) leaves status %s", async (error, state, message, toasts) => {
    const t = setup([part()], { exportModel: () => Promise.reject(error) });
    expect(await t.flow.exportModel("p1", "obj")).toBe(false);
    expect(t.store.getState().status).toMatchObject({ state, message });
    expect(t.toasts()).toEqual(toasts);
  });

  it("exports an assembly without a proposal and a sketch with its own texts", async () => {
    const t = setup([{ modelId: "a1", name: "Robot", kind: "assembly", bodies: [] }, part()], { exportSketchDxf: () => Promise.reject({ code: "io", message: "denied" }) });
    await t.flow.exportModel("a1", "3mf");
    expect(t.calls[0]).toEqual(["exportModel", "a1", "3mf", null, null]);
    await t.flow.exportSketchDxf("p1", "sk1", null);
    expect(t.toasts().at(-1)).toEqual({ kind: "error", title: "Could not export sk1", message: "denied" });
  });
});

describe("edit as part", () => {
  it("replaces the view-only model by an unsaved part and names the bodies kept as meshes", async () => {
    const step: ModelSummary = { modelId: "s1", name: "pump.step", kind: "imported", bodies: [], sourcePath: "/in/pump.step" };
    const report = { bodies: [{ name: "Body 1", exact: true }, { name: "Body 2", exact: false }, { name: "Body 3", exact: false, warning: "bad seam" }] };
    const t = setup([step], { convertToPart: () => ({ modelId: "p9", document: {}, report }) });
    expect(await t.flow.convertToPart("s1")).toBe(true);
    const s = t.store.getState();
    expect([s.models.map((m) => m.modelId), s.activeModelId, isModelDirty(s.models[0]!), s.models[0]!.originPath]).toEqual([["p9"], "p9", true, "/in/pump.step"]);
    expect(t.toasts()).toEqual([
      { kind: "success", title: "pump is now an editable part", message: "Use Delete Face, Offset Face, Move Face, Resize Hole or any feature on it. Save it to keep the changes.", timeoutMs: 6000 },
      {
        kind: "warning", title: "2 of 3 bodies could not be converted exactly",
        message: "Body 2, Body 3: kept as mesh-only bodies (shown, measured and exported, but not editable). See Warnings in the Properties panel.",
        details: ["Body 2: could not be converted to an exact solid", "Body 3: bad seam"], timeoutMs: 0,
      },
    ]);
  });

  it("keeps the model when the conversion fails", async () => {
    const t = setup([{ modelId: "s1", name: "pump.step", kind: "imported", bodies: [] }], { convertToPart: () => Promise.reject({ code: "kernel", message: "no solids" }) });
    expect(await t.flow.convertToPart("s1")).toBe(false);
    expect(t.store.getState().models.map((m) => m.modelId)).toEqual(["s1"]);
    expect(t.toasts()).toEqual([{ kind: "error", title: "Could not edit pump.step as a part", message: "no solids" }]);
  });
});
