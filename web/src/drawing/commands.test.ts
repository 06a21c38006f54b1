import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource, type ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { DrawingController } from "./controller";
import { buildDrawingCommands, detailViewOp, disabledOnDrawingSheet, newDrawingSource, sectionViewOp, type DrawingSituation } from "./commands";
import { bracketState, kBracketRaw } from "./fixture";
import type { DrawingTool } from "./tools";

const model = (modelId: string, kind: ModelSummary["kind"], patch: Partial<ModelSummary> = {}): ModelSummary => ({ modelId, name: modelId.toUpperCase(), kind, bodies: [], ...patch });

function harness(situation: Partial<DrawingSituation> = {}) {
  const host = new FakeHost({ apply_drawing_operations: () => structuredClone(kBracketRaw), drawing_undo: () => structuredClone(kBracketRaw) });
  const store = createUiStore();
  const controller = new DrawingController({ source: createModelSource(host), store, syncModels: async () => undefined });
  const log: string[] = [];
  let tool: DrawingTool = { kind: "select" };
  const s: DrawingSituation = {
    drawingId: "m7", state: bracketState(), shownSheetId: "s1", selection: null, tool, viewportReady: true, opening: false,
    newSource: { modelId: "m2", name: "Bracket", kind: "part" }, ...situation,
  };
  const commands = buildDrawingCommands(s, {
    controller,
    setTool: (t) => {
      tool = t;
    },
    clearSelection: () => void log.push("clear selection"),
    showSheet: (id) => void log.push(`show ${id}`),
    openNewDrawing: (src) => void log.push(`new of ${src.name}`),
    openExport: (id) => void log.push(`export ${id}`),
    showInspector: () => void log.push("inspector"),
  });
  const cmd = (id: string) => commands.find((c) => c.id === id)!;
  const ops = async (id: string) => {
    cmd(id).run();
    await new Promise((r) => setTimeout(r, 0));
    return host.calls("apply_drawing_operations").map((a) => a.ops);
  };
  return { commands, cmd, ops, log, tool: () => tool, host };
}

describe("the drawing commands", () => {
  it("are built in order with their groups", () => {
    const ids = harness().commands.map((c) => c.id);
    expect(ids.slice(0, 9)).toEqual(["drawing.new", ...["front", "top", "right", "left", "bottom", "back", "iso"].map((o) => `drawing.view.${o}`), "drawing.detail"]);
    expect(ids.slice(-9)).toEqual(["drawing.titleBlock", "drawing.save", "drawing.saveAs", "drawing.export", "drawing.export.pdf", "drawing.export.dxf", "drawing.export.svg", "drawing.undo", "drawing.redo"]);
    expect(harness().cmd("drawing.view.iso").title).toBe("Add Isometric View");
    expect(harness().cmd("drawing.export.dxf")).toMatchObject({ title: "Export DXF", group: "File", keywords: ["dxf", "export", "cad cam laser"] });
  });

  it("give their reasons with no drawing active", () => {
    const h = harness({ drawingId: null, state: undefined });
    const reason = (id: string) => h.cmd(id).disabledReason;
    expect([reason("drawing.autoBalloon"), reason("drawing.detail"), reason("drawing.sheet.add"), reason("drawing.undo")]).toEqual([
      "Only for drawings of assemblies", "Select a view on the sheet first", "Open or create a drawing first", "Open or create a drawing first",
    ]);
    expect(h.cmd("drawing.new").disabled).toBeUndefined();
  });

  it("disable New Drawing without a source or while the viewport is not ready", () => {
    for (const patch of [{ newSource: null }, { viewportReady: false }, { opening: true }]) {
      expect(harness(patch).cmd("drawing.new")).toMatchObject({ disabled: true, disabledReason: "Open a part, an assembly or a STEP model first" });
    }
    expect(harness({ newSource: null }).cmd("drawing.new").hint).toBe("Make a 2D drawing of the active part, assembly or STEP model");
    const h = harness();
    expect(h.cmd("drawing.new").hint).toBe("2D drawing of Bracket");
    h.cmd("drawing.new").run();
    expect(h.log).toEqual(["new of Bracket"]);
  });

  it("add a standard view on the shown sheet, naming it only off the first sheet", async () => {
    expect(await harness({ shownSheetId: "s2" }).ops("drawing.view.front")).toEqual([[{ op: "add_view", view: { type: "standard", orientation: "front", sheet: "s2" } }]]);
    expect(await harness().ops("drawing.view.front")).toEqual([[{ op: "add_view", view: { type: "standard", orientation: "front" } }]]);
  });

  it("send auto balloons with the selected view only", async () => {
    const asm = (selection: DrawingSituation["selection"]) => harness({ state: bracketState((r) => (r.sourceKind = "assembly")), selection });
    expect(await asm({ kind: "dimension", id: "d1" }).ops("drawing.autoBalloon")).toEqual([[{ op: "auto_balloon" }]]);
    expect(await asm({ kind: "view", id: "v1" }).ops("drawing.autoBalloon")).toEqual([[{ op: "auto_balloon", view: "v1" }]]);
    expect(harness().cmd("drawing.bomTable").disabledReason).toBe("Only for drawings of assemblies");
  });

  it("toggle tools and mark the active one", () => {
    const h = harness({ tool: { kind: "ordinate", refs: [] } });
    expect(h.cmd("drawing.ordinate").checked).toBe(true);
    h.cmd("drawing.ordinate").run();
    expect(h.tool()).toEqual({ kind: "select" });
    const picked = harness({ tool: { kind: "ordinate", view: "v1", refs: ["a"] } });
    picked.cmd("drawing.ordinate").run();
    expect(picked.tool()).toEqual({ kind: "ordinate", refs: [] });
    const datum = harness({ tool: { kind: "symbol", symbol: "datum" } });
    expect([datum.cmd("drawing.datum").checked, datum.cmd("drawing.gdt").checked]).toEqual([true, false]);
  });

  it("open the title block in the inspector with nothing selected", () => {
    const h = harness({ selection: { kind: "view", id: "v1" } });
    h.cmd("drawing.titleBlock").run();
    expect(h.log).toEqual(["clear selection", "inspector"]);
  });
});

describe("detail and section views", () => {
  it.each([
    [[-20, -5], [20, 5], undefined, undefined, 2.5, 2],
    [[0, 0], [3, 3], 0.5, undefined, 1, 1],
    [[0, 0], [40, 40], undefined, 0.25, 10, 0.5],
  ] as const)("a box %j–%j with view scale %s and sheet scale %s gives radius %s and scale %s", (min, max, viewScale, sheetScale, radius, scale) => {
    const state = bracketState((r) => {
      r.views[0].bbox = { min, max };
      if (viewScale !== undefined) r.document.views[0].scale = viewScale;
      if (sheetScale !== undefined) r.document.sheet.scale = sheetScale;
    });
    expect(detailViewOp(state, "v1")).toEqual({
      op: "add_view", view: { type: "detail", parent: "v1", center: [(min[0] + max[0]) / 2, (min[1] + max[1]) / 2], radius, scale },
    });
  });

  it("cut through the middle and send nothing for a view without a projection", async () => {
    const state = bracketState();
    expect(sectionViewOp(state, "v2")).toEqual({ op: "add_view", view: { type: "section", parent: "v2", plane: { point: [0, -15], direction: "vertical" } } });
    expect(detailViewOp(state, "nope")).toBeNull();
    const h = harness({ state: bracketState((r) => (r.views = [])), selection: { kind: "view", id: "v1" } });
    expect(await h.ops("drawing.detail")).toEqual([]);
    expect(await h.ops("drawing.section")).toEqual([]);
  });
});

describe("the source of a new drawing and the 3-D commands on a sheet", () => {
  it("takes the active part, assembly or STEP model, else the active drawing's open source", () => {
    const models = [model("p", "part"), model("a", "assembly"), model("s", "imported"), model("d", "drawing", { sourceModelId: "a" }), model("d2", "drawing", { sourceModelId: "d" })];
    expect(newDrawingSource(models, "p", {})).toEqual({ modelId: "p", name: "P", kind: "part" });
    expect(newDrawingSource(models, "s", {})?.kind).toBe("step");
    expect(newDrawingSource(models, "d", {})).toEqual({ modelId: "a", name: "A", kind: "assembly" });
    expect(newDrawingSource(models, "d", { d: { ...bracketState(), sourceModelId: "p" } })?.modelId).toBe("p");
    expect(newDrawingSource(models, "d2", {})).toBeNull();
    expect(newDrawingSource(models, null, {})).toBeNull();
  });

  it.each([
    ["view.front", "Not available on a drawing sheet"], ["display.edges", "Not available on a drawing sheet"], ["edit.delete", "Not available on a drawing sheet"],
    ["view.fullScreen", null], ["view.touchMode", null], ["file.open", null], ["drawing.save", null],
  ])("%s on a sheet: %s", (id, reason) => expect(disabledOnDrawingSheet(id)).toBe(reason));
});
