import { describe, expect, it } from "vitest";
import type { AskChangedFile, ChangedFileAnswer } from "../flows/save_export";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource, type ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { DrawingController, type DrawingSource } from "./controller";
import { kBracketRaw } from "./fixture";

const summary = (patch: Partial<ModelSummary> = {}): ModelSummary => ({
  modelId: "m7", name: "Bracket drawing", kind: "drawing", bodies: [], revision: 3, dirty: true, ...patch,
});
const raw = (change?: (r: any) => void) => {
  const copy = structuredClone(kBracketRaw) as any;
  change?.(copy);
  return copy;
};

function harness(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}, models = [summary()], askChangedFile?: AskChangedFile) {
  const host = new FakeHost({ get_drawing: () => raw(), apply_drawing_operations: () => raw(), ...answers });
  const store = createUiStore();
  models.forEach((m) => store.getState().addModel(m));
  const saved: string[] = [];
  let synced = 0;
  const controller = new DrawingController({
    source: createModelSource(host),
    store,
    syncModels: async () => {
      synced++;
    },
    onSaved: (_, path) => void saved.push(path),
    ...(askChangedFile ? { askChangedFile } : {}),
  });
  const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.message ?? null]);
  const ops = () => host.calls("apply_drawing_operations").map((a) => a.ops);
  return { host, store, controller, saved, toasts, ops, synced: () => synced };
}

describe("the controller's availability", () => {
  it("is disabled without every drawing operation and then does nothing", async () => {
    const store = createUiStore();
    const partial: DrawingSource = { getDrawing: async () => raw(), newDrawing: async () => raw() };
    const c = new DrawingController({ source: partial, store, syncModels: async () => undefined });
    expect(c.enabled).toBe(false);
    expect(await c.load("m7")).toBeNull();
    expect(await c.apply("m7", [{ op: "add_sheet" }])).toBe(false);
    expect(await c.save("m7")).toBe(false);
    expect(store.getState().drawings).toEqual({});
    expect(new DrawingController({ source: createModelSource(new FakeHost()), store, syncModels: async () => undefined }).enabled).toBe(true);
  });
});

describe("taking answers in", () => {
  it("stores the state, follows revision, dirty and name in the summary and drops a vanished selection", async () => {
    const h = harness({ apply_drawing_operations: () => raw((r) => {
      r.revision = 4;
      r.document.name = "Renamed";
      r.document.views = r.document.views.filter((v: any) => v.id !== "v2");
    }) }, [summary({ revision: 3, sourceModelId: null })]);
    h.store.getState().setDrawingSelection({ kind: "view", id: "v2" });
    expect(await h.controller.apply("m7", [{ op: "remove_view", id: "v2" }])).toBe(true);
    expect(h.ops()).toEqual([[{ op: "remove_view", id: "v2" }]]);
    const m = h.store.getState().models[0]!;
    expect([m.revision, m.dirty, m.name, m.sourceModelId]).toEqual([4, true, "Renamed", "m2"]);
    expect(h.store.getState().drawingSelection).toBeNull();
    expect(h.controller.drawing("m7")?.revision).toBe(4);
  });

  it("keeps an edge selection and a selection that still exists", async () => {
    const h = harness();
    for (const sel of [{ kind: "edge", ref: "gone", view: "v9" }, { kind: "dimension", id: "d1", view: "v1" }]) {
      h.store.getState().setDrawingSelection(sel);
      await h.controller.load("m7");
      expect(h.store.getState().drawingSelection).toEqual(sel);
    }
  });

  it("refuses a malformed answer with its sentence and keeps the state it had", async () => {
    const h = harness();
    await h.controller.load("m7");
    const before = h.controller.drawing("m7");
    h.host.answer("apply_drawing_operations", () => raw((r) => (r.sheets[0].items[1].a = [1, "x"])));
    expect(await h.controller.apply("m7", [{ op: "add_sheet" }])).toBe(false);
    expect(h.controller.drawing("m7")).toBe(before);
    expect(h.toasts()).toEqual([["error", "Drawing change failed", "invalid drawing state: sheets[0].items[1].a must be a finite number"]]);
  });
});

describe("operations and their failures", () => {
  it("sends nothing for an empty list", async () => {
    const h = harness();
    expect(await h.controller.apply("m7", [])).toBe(false);
    expect(h.host.invocations).toEqual([]);
  });

  it.each([
    ["the call's title", { label: "Could not add the view" }, [["error", "Could not add the view", "bad view (pick one)"]]],
    ["the general title", {}, [["error", "Drawing change failed", "bad view (pick one)"]]],
    ["nothing when quiet", { quiet: true }, []],
  ])("a refused list shows %s", async (_, options, toasts) => {
    const h = harness({ apply_drawing_operations: () => {
      throw { code: "bad_request", message: "bad view", hint: "pick one" };
    } });
    expect(await h.controller.apply("m7", [{ op: "add_view" }], options)).toBe(false);
    expect(h.toasts()).toEqual(toasts);
  });

  it("reports load failures once and never a cancelled call", async () => {
    const h = harness({ get_drawing: () => {
      throw { code: "io", message: "gone" };
    } });
    expect(await h.controller.load("m7")).toBeNull();
    h.host.answer("apply_drawing_operations", () => {
      throw { code: "cancelled", message: "no" };
    });
    await h.controller.apply("m7", [{ op: "x" }]);
    expect(h.toasts()).toEqual([["error", "Could not update the drawing", "gone"]]);
  });

  it.each([
    ["the drawing closed", ["no open model with id 'm7'"], 1],
    ["the drawing left the window", ["gone"], 1, true],
    ["its part closed during the projection", ["no open model with id 'm2'"], 2],
    ["its part closed and the next answer is refused too", ["no open model with id 'm2'", "no open model with id 'm2'"], 2],
  ])("a load refused because %s shows no error", async (_, messages, calls, leaves = false) => {
    let n = 0;
    const h = harness({ get_drawing: () => {
      if (leaves) h.store.getState().removeModel("m7");
      const message = messages[n++];
      if (message !== undefined) throw { code: "not_found", message };
      return raw();
    } }, [summary({ sourceModelId: "m2" })]);
    await h.controller.load("m7");
    expect(h.toasts()).toEqual([]);
    expect(h.host.calls("get_drawing").length).toBe(calls);
  });

  it("reports a refused load about another model", async () => {
    const h = harness({ get_drawing: () => {
      throw { code: "not_found", message: "no open model with id 'm9'" };
    } }, [summary({ sourceModelId: "m2" })]);
    expect(await h.controller.load("m7")).toBeNull();
    expect(h.toasts()).toEqual([["error", "Could not update the drawing", "no open model with id 'm9'"]]);
  });

  it.each([
    ["nothing to undo sets the status only", "drawing_undo", { code: "bad_request", message: "nothing to undo" }, [], ["idle", "nothing to undo"]],
    ["a failed undo shows its toast", "drawing_undo", { code: "io", message: "disk" }, [["error", "Undo failed", "disk"]], ["idle", "Ready"]],
    ["a failed redo shows its toast", "drawing_redo", { code: "internal", message: "oops" }, [["error", "Redo failed", "oops"]], ["idle", "Ready"]],
  ])("%s", async (_, command, error, toasts, status) => {
    const h = harness({ [command]: () => {
      throw error;
    } });
    await (command === "drawing_undo" ? h.controller.undo("m7") : h.controller.redo("m7"));
    expect(h.toasts()).toEqual(toasts);
    expect([h.store.getState().status.state, h.store.getState().status.message]).toEqual(status);
  });
});

describe("new drawing, save and export", () => {
  it("creates, picks up the models, activates and clears the selection", async () => {
    const h = harness({ new_drawing: () => raw() }, [summary({ modelId: "m2", kind: "part", name: "Bracket" })]);
    h.store.getState().setDrawingSelection({ kind: "view", id: "v1" });
    h.store.getState().addModel(summary());
    h.store.getState().setActiveModel("m2");
    expect(await h.controller.newDrawing({ source: "m2", views: ["front"] })).toBe("m7");
    expect(h.synced()).toBe(1);
    expect(h.store.getState().activeModelId).toBe("m7");
    expect(h.store.getState().drawingSelection).toBeNull();
    expect(h.store.getState().status).toMatchObject({ state: "ready", message: "Created Bracket drawing" });
    expect(h.host.calls("new_drawing")[0]).toMatchObject({ source: "m2", views: ["front"], name: null, titleBlock: null });
  });

  it("reports a failed new drawing in the status and a toast", async () => {
    const h = harness({ new_drawing: () => {
      throw { code: "geometry", message: "no bodies" };
    } });
    expect(await h.controller.newDrawing({ source: "m2" })).toBeNull();
    expect(h.store.getState().status).toMatchObject({ state: "error", message: "New drawing failed: no bodies" });
    expect(h.toasts()).toEqual([["error", "Could not create the drawing", "no bodies"]]);
  });

  it("asks for a path for a drawing never saved and then saves, notes, reloads and toasts", async () => {
    const h = harness({ pick_save_file: () => "/tmp/out/Bracket.vtdrw", save_part: (a) => ({ path: a.path }) });
    expect(await h.controller.save("m7")).toBe(true);
    expect(h.host.calls("pick_save_file")).toHaveLength(1);
    expect(h.host.calls("save_part")).toEqual([{ modelId: "m7", path: "/tmp/out/Bracket.vtdrw" }]);
    expect(h.saved).toEqual(["/tmp/out/Bracket.vtdrw"]);
    expect(h.store.getState().models[0]).toMatchObject({ sourcePath: "/tmp/out/Bracket.vtdrw", dirty: true });
    expect(h.host.calls("get_drawing")).toHaveLength(1);
    expect(h.store.getState().toasts.map((t) => [t.title, t.timeoutMs])).toEqual([["Saved Bracket.vtdrw", 3000]]);
  });

  it("saves to the known path without asking, asks again for save-as, and is silent on a dismissed chooser", async () => {
    const h = harness({ pick_save_file: () => null, save_part: (a) => ({ path: a.path }) }, [summary({ sourcePath: "/d/B.vtdrw" })]);
    expect(await h.controller.save("m7")).toBe(true);
    expect(h.host.calls("pick_save_file")).toHaveLength(0);
    expect(await h.controller.save("m7", true)).toBe(false);
    expect(h.host.calls("pick_save_file")).toHaveLength(1);
    expect(h.toasts()).toEqual([["success", "Saved B.vtdrw", null]]);
    h.host.answer("save_part", () => {
      throw { code: "io", message: "read-only" };
    });
    expect(await h.controller.save("m7")).toBe(false);
    expect(h.toasts().at(-1)).toEqual(["error", "Could not save the drawing", "read-only"]);
  });

  it("asks before writing over a file another program changed, and Save anyway writes there once asked", async () => {
    const asked: string[] = [];
    const answers: ChangedFileAnswer[] = ["overwrite", "cancel"];
    const h = harness(
      { save_part: (a) => {
        if (a.overwrite !== true) throw { code: "bad_request", message: "cannot save \"B\" to /d/B.vtdrw: the file changed on disk since \"B\" was opened or last saved" };
        return { path: a.path };
      } },
      [summary({ sourcePath: "/d/B.vtdrw" })],
      async (q) => (asked.push(q.title), answers.shift() ?? "cancel"),
    );
    expect(await h.controller.save("m7")).toBe(true);
    expect(asked).toEqual(["B.vtdrw changed on disk"]);
    expect(h.host.calls("save_part")).toEqual([{ modelId: "m7", path: "/d/B.vtdrw" }, { modelId: "m7", overwrite: true, path: "/d/B.vtdrw" }]);
    // Cancel leaves the file alone and says nothing more.
    h.host.answer("save_part", () => {
      throw { code: "bad_request", message: "the file changed on disk since" };
    });
    expect(await h.controller.save("m7")).toBe(false);
    expect(h.toasts().filter((t) => t[0] === "error")).toEqual([]);
  });

  it.each([
    ["svg", { path: "/x/a-1.svg", bytes: 100, files: ["/x/a-1.svg", "/x/a-2.svg", "/x/a-3.svg"] }, "Exported 3 SVG files", "One per sheet: a-1.svg, a-2.svg, a-3.svg"],
    ["pdf", { path: "/x/a.pdf", bytes: 10342, files: ["/x/a.pdf"] }, "Exported a.pdf", "PDF, 10.1 KB"],
    ["dxf", { path: "/x/a.dxf", bytes: 0 }, "Exported a.dxf", "DXF, 0.0 KB"],
  ] as const)("reports a %s export", async (format, answer, title, message) => {
    const h = harness({ pick_save_file: () => answer.path, export_drawing: () => answer });
    await h.controller.exportDrawing("m7", format);
    expect(h.host.calls("pick_save_file")[0]).toMatchObject({ title: `Export ${format.toUpperCase()}`, defaultPath: `Bracket drawing.${format}` });
    expect(h.store.getState().toasts.map((t) => [t.kind, t.title, t.message, t.timeoutMs])).toEqual([["success", title, message, 5000]]);
  });

  it("proposes a saved drawing's export beside its file", async () => {
    const h = harness({ pick_save_file: () => "/w/plan.pdf", export_drawing: () => ({ path: "/w/plan.pdf", bytes: 1 }) }, [summary({ name: "plan", sourcePath: "/w/plan.vtdrw" })]);
    await h.controller.exportDrawing("m7", "pdf");
    expect(h.host.calls("pick_save_file")[0]).toMatchObject({ defaultPath: "/w/plan.pdf" });
  });

  it("reports a failed export by its format", async () => {
    const h = harness({ pick_save_file: () => "/x/a.dxf", export_drawing: () => {
      throw { code: "io", message: "full" };
    } });
    await h.controller.exportDrawing("m7", "dxf");
    expect(h.toasts()).toEqual([["error", "Could not export DXF", "full"]]);
  });
});

describe("tools through the controller", () => {
  async function loaded(answers = {}) {
    const h = harness(answers);
    await h.controller.load("m7");
    return h;
  }

  it("commits one circle at once and keeps the tool emptied", async () => {
    const h = await loaded();
    h.store.getState().setDrawingTool({ kind: "dimension", refs: [] });
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e5", point: [100, 95] });
    expect(h.ops()).toEqual([[{ op: "add_dimension", dimension: { view: "v1", kind: "diameter", refs: ["b0:e5"] } }]]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "dimension", refs: [] });
  });

  it("commits two lines as a pair, and a point alone by Enter only with the info toast", async () => {
    const h = await loaded();
    h.store.getState().setDrawingTool({ kind: "dimension", refs: [] });
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e1", point: [0, 0] });
    expect(h.ops()).toEqual([]);
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e2", point: [0, 0] });
    expect(h.ops()).toEqual([[{ op: "add_dimension", dimension: { view: "v1", kind: "vertical", refs: ["b0:e1", "b0:e2"] } }]]);
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e7", point: [0, 0] });
    await h.controller.canvasReport("m7", { kind: "commitTool" });
    expect(h.ops()).toHaveLength(1);
    expect(h.toasts()).toEqual([["info", "Pick a line, a circle or two edges to dimension", null]]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "dimension", refs: [] });
  });

  it("collects ordinate points, refuses Enter with the origin only and sends the set", async () => {
    const h = await loaded();
    h.store.getState().setDrawingTool({ kind: "ordinate", refs: [] });
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e5", point: [100, 100] });
    await h.controller.canvasReport("m7", { kind: "commitTool" });
    expect(h.toasts()).toEqual([["info", "Pick the origin, then the points to dimension (at least one)", null]]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "ordinate", view: "v1", refs: ["b0:e5.center"] });
    await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e1", point: [119, 91] });
    await h.controller.canvasReport("m7", { kind: "commitTool" });
    expect(h.ops()).toEqual([[{ op: "add_dimension_set", view: "v1", type: "ordinate", axis: "x", origin: "b0:e5.center", refs: ["b0:e1.end"] }]]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "select" });
  });

  it("opens the symbol dialog, sends balloons at once and keeps the symbol tool", async () => {
    const h = await loaded();
    h.store.getState().setDrawingTool({ kind: "symbol", symbol: "datum" });
    expect(await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e2", point: [0, 0] })).toEqual({
      kind: "symbol", form: { kind: "datum", view: "v1", ref: "b0:e2", letter: "B" },
    });
    h.store.getState().setDrawingTool({ kind: "symbol", symbol: "balloon" });
    h.host.answer("apply_drawing_operations", () => {
      throw { code: "bad_request", message: "not a component" };
    });
    expect(await h.controller.canvasReport("m7", { kind: "pickEdge", view: "v1", ref: "b0:e2", point: [0, 0] })).toBeNull();
    expect(h.ops()).toEqual([[{ op: "add_annotation", annotation: { type: "balloon", view: "v1", refs: ["b0:e2.mid"] } }]]);
    expect(h.toasts()).toEqual([["error", "Could not add the balloon", "not a component"]]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "symbol", symbol: "balloon" });
  });

  it("places notes on the shown sheet, naming it only when it is not the first", async () => {
    const h = await loaded();
    h.store.getState().setDrawingTool({ kind: "note" });
    expect(await h.controller.canvasReport("m7", { kind: "placeNote", point: [12.5, 30] })).toEqual({ kind: "note", at: [12.5, 30] });
    await h.controller.addNote("m7", [12.5, 30], "  DEBURR \n");
    h.store.getState().setDrawingSheet("m7", "s2");
    await h.controller.addNote("m7", [1, 2], "X");
    expect(h.ops()).toEqual([
      [{ op: "add_annotation", annotation: { type: "note", text: "DEBURR", position: [12.5, 30] } }],
      [{ op: "add_annotation", annotation: { type: "note", text: "X", position: [1, 2], sheet: "s2" } }],
    ]);
    expect(h.store.getState().drawingTool).toEqual({ kind: "select" });
  });

  it("turns moves and deletions into their operations and clears the selection on an accepted deletion", async () => {
    const h = await loaded();
    const sel = { kind: "annotation" as const, id: "n1" };
    h.store.getState().setDrawingSelection(sel);
    await h.controller.canvasReport("m7", { kind: "moveView", id: "v1", position: [110, 95] });
    await h.controller.canvasReport("m7", { kind: "moveDimension", id: "d1", point: [0, -14] });
    await h.controller.canvasReport("m7", { kind: "moveAnnotation", id: "n1", point: [25, 17] });
    expect(h.store.getState().drawingSelection).toEqual(sel);
    await h.controller.canvasReport("m7", { kind: "delete", selection: sel });
    expect(h.ops()).toEqual([
      [{ op: "move_view", id: "v1", position: [110, 95] }],
      [{ op: "update_dimension", id: "d1", patch: { position: [0, -14] } }],
      [{ op: "update_annotation", id: "n1", patch: { position: [25, 17] } }],
      [{ op: "remove_annotation", id: "n1" }],
    ]);
    expect(h.store.getState().drawingSelection).toBeNull();
  });
});

describe("sheet tabs", () => {
  it("renames to a trimmed name or null, moves, deletes to the neighbour and shows an added sheet", async () => {
    const h = harness();
    await h.controller.load("m7");
    await h.controller.renameSheet("m7", "s2", "  Parts ");
    await h.controller.renameSheet("m7", "s2", "   ");
    await h.controller.moveSheet("m7", "s2", 0);
    await h.controller.deleteSheet("m7", "s1");
    expect(h.store.getState().drawingSheet.m7).toBe("s2");
    h.host.answer("apply_drawing_operations", () => raw((r) => r.sheets.push({ ...r.sheets[1], id: "s3", index: 2 })));
    await h.controller.addSheet("m7");
    expect(h.store.getState().drawingSheet.m7).toBe("s3");
    expect(h.ops()).toEqual([
      [{ op: "update_sheet", sheet: "s2", patch: { name: "Parts" } }],
      [{ op: "update_sheet", sheet: "s2", patch: { name: null } }],
      [{ op: "move_sheet", id: "s2", index: 0 }],
      [{ op: "remove_sheet", id: "s1" }],
      [{ op: "add_sheet" }],
    ]);
  });

  it("keeps the shown sheet when a deletion is refused", async () => {
    const h = harness();
    await h.controller.load("m7");
    h.store.getState().setDrawingSheet("m7", "s2");
    h.host.answer("apply_drawing_operations", () => {
      throw { code: "bad_request", message: "last sheet" };
    });
    await h.controller.deleteSheet("m7", "s2");
    expect(h.store.getState().drawingSheet.m7).toBe("s2");
    expect(h.toasts()).toEqual([["error", "Could not delete the sheet", "last sheet"]]);
  });
});

describe("change events", () => {
  it("returns the tool to select and clears the selection when the active model changes", () => {
    const h = harness({}, [summary(), summary({ modelId: "m2", kind: "part" })]);
    h.store.getState().setActiveModel("m7");
    const stop = h.controller.listen();
    h.store.getState().setDrawingTool({ kind: "note" });
    h.store.getState().setDrawingSelection({ kind: "view", id: "v1" });
    h.store.getState().setActiveModel("m2");
    expect([h.store.getState().drawingTool, h.store.getState().drawingSelection]).toEqual([{ kind: "select" }, null]);
    stop();
  });

  it("reloads a known drawing on a new revision or a named source and tells who changed it", async () => {
    const h = harness();
    await h.controller.load("m7");
    h.controller.listen();
    const s = summary({ name: "Bracket drawing", revision: 3 });
    h.host.emit("vantorel://drawing-changed", { modelId: "m7", summary: s, revision: 3 });
    await Promise.resolve();
    expect(h.host.calls("get_drawing")).toHaveLength(1);
    await h.controller.onDrawingChanged({ modelId: "m7", summary: s, revision: 4 });
    expect(h.host.calls("get_drawing")).toHaveLength(2);
    await h.controller.onDrawingChanged({ modelId: "m7", summary: s, revision: 3, source: "Claude" });
    expect(h.host.calls("get_drawing")).toHaveLength(3);
    expect(h.store.getState().toasts.map((t) => [t.title, t.timeoutMs])).toEqual([["Claude updated Bracket drawing", 4000]]);
  });

  it("tells its listeners of an assistant's save to a file the window does not name, with the name shown before", async () => {
    let shell = { name: "Bracket drawing", revision: 3, dirty: true };
    const h = harness({ get_drawing: () => raw((r) => Object.assign(r, { revision: shell.revision, dirty: shell.dirty, document: { ...r.document, name: shell.name } })) });
    await h.controller.load("m7");
    const heard: Array<[string, string, string, string, string | null | undefined, string]> = [];
    const off = h.controller.onSavedElsewhere((id, path, author, shown) => {
      const now = h.store.getState().models[0]!;
      heard.push([id, path, author, shown, now.sourcePath, now.name]);
    });
    // The shell renamed the drawing to the file's name and wrote it again: one revision on.
    const saved = (path: string, name: string, revision: number, source?: string) => {
      shell = { name, revision, dirty: false };
      return { modelId: "m7", summary: summary({ name, revision, sourcePath: path, dirty: false }), revision, savedPath: path, ...(source !== undefined ? { source } : {}) };
    };
    await h.controller.onDrawingChanged(saved("/ai/sheet.vtdrw", "sheet", 4, "Claude"));
    await h.controller.onDrawingChanged(saved("/ai/sheet.vtdrw", "sheet", 4, "Claude"));
    await h.controller.onDrawingChanged(saved("/ai/b.vtdrw", "b", 5));
    expect(heard).toEqual([
      ["m7", "/ai/sheet.vtdrw", "Claude", "Bracket drawing", "/ai/sheet.vtdrw", "sheet"],
      ["m7", "/ai/b.vtdrw", "AI assistant", "sheet", "/ai/b.vtdrw", "b"],
    ]);
    // A save is said by its listener alone, the same file's save by nobody: no "updated" toast.
    expect(h.toasts()).toEqual([]);
    off();
    await h.controller.onDrawingChanged(saved("/ai/c.vtdrw", "c", 6, "Claude"));
    expect(heard).toHaveLength(2);
  });

  it("picks up a drawing the store does not know, loads it and makes it active", async () => {
    const h = harness({}, []);
    const store = h.store;
    const c = new DrawingController({
      source: createModelSource(h.host),
      store,
      syncModels: async () => store.getState().addModel(summary()),
    });
    store.getState().addModel(summary({ modelId: "m2", kind: "part", name: "Bracket" }));
    await c.onDrawingChanged({ modelId: "m7", summary: summary(), revision: 3, source: "Claude" });
    expect(store.getState().activeModelId).toBe("m7");
    expect(c.drawing("m7")?.revision).toBe(3);
    expect(store.getState().toasts.map((t) => [t.title, t.timeoutMs])).toEqual([["Claude created Bracket drawing", 5000]]);
  });

  it("reloads the drawings of a changed source model only", async () => {
    const h = harness();
    await h.controller.load("m7");
    await h.controller.onModelChanged({ modelId: "m5" });
    expect(h.host.calls("get_drawing")).toHaveLength(1);
    h.controller.listen();
    h.host.emit("vantorel://model-changed", { modelId: "m2" });
    await new Promise((r) => setTimeout(r, 0));
    expect(h.host.calls("get_drawing")).toHaveLength(2);
  });
});
