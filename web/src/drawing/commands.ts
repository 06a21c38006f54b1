// The drawing commands: records the ribbon, palette, keymap and native menu
// run by id, built from the situation of the window each time it changes.
import type { ModelSummary } from "../bridge/model_source";
import type { DrawingController, ExportFormat } from "./controller";
import { kOrientationNames, kOrientations, shownSheet } from "./labels";
import type { DrawingState, Rec } from "./state";
import { toggleTool, type DrawingSelection, type DrawingTool, type SymbolKind } from "./tools";

/** The command record as the drawing editor fills it; the window adds the shortcut and the rest of the decoration. */
export interface DrawingCommand {
  id: string;
  title: string;
  group: "Drawing" | "File" | "Edit";
  keywords: string[];
  hint?: string;
  checked?: boolean;
  disabled?: boolean;
  disabledReason?: string;
  run(): void;
}

export interface NewDrawingSource {
  modelId: string;
  name: string;
  kind: "assembly" | "step" | "part";
}

/** The source of a new drawing: the active part, assembly or view-only STEP model, else the active drawing's open source. */
export function newDrawingSource(models: ModelSummary[], activeModelId: string | null, drawings: Record<string, unknown>): NewDrawingSource | null {
  const active = models.find((m) => m.modelId === activeModelId);
  const of = (m: ModelSummary): NewDrawingSource | null =>
    m.kind === "part" ? { modelId: m.modelId, name: m.name, kind: "part" }
    : m.kind === "assembly" ? { modelId: m.modelId, name: m.name, kind: "assembly" }
    : m.kind === "imported" ? { modelId: m.modelId, name: m.name, kind: "step" }
    : null;
  if (!active) return null;
  if (active.kind !== "drawing") return of(active);
  const sourceId = (drawings[active.modelId] as DrawingState | undefined)?.sourceModelId ?? active.sourceModelId;
  const source = models.find((m) => m.modelId === sourceId);
  return source && source.kind !== "drawing" ? of(source) : null;
}

/** add_view of a detail of the selected view, or null when it has no projection. */
export function detailViewOp(state: DrawingState, viewId: string): Rec | null {
  const view = state.document.views.find((v) => v.id === viewId);
  const projected = state.views.find((v) => v.id === viewId);
  if (!view || !projected) return null;
  const { min, max } = projected.bbox;
  const w = max[0] - min[0];
  const h = max[1] - min[1];
  const radius = Math.max(1, Math.round((Math.min(w, h) / 4) * 10) / 10);
  const scale = 2 * (view.scale ?? state.document.sheet.scale ?? 1);
  return { op: "add_view", view: { type: "detail", parent: viewId, center: [(min[0] + max[0]) / 2, (min[1] + max[1]) / 2], radius, scale } };
}

export function sectionViewOp(state: DrawingState, viewId: string): Rec | null {
  const projected = state.views.find((v) => v.id === viewId);
  if (!projected) return null;
  const { min, max } = projected.bbox;
  return { op: "add_view", view: { type: "section", parent: viewId, plane: { point: [(min[0] + max[0]) / 2, (min[1] + max[1]) / 2], direction: "vertical" } } };
}

export interface DrawingSituation {
  /** The active drawing's model id, or null. */
  drawingId: string | null;
  state: DrawingState | undefined;
  shownSheetId: string | undefined;
  selection: DrawingSelection | null;
  tool: DrawingTool;
  viewportReady: boolean;
  opening: boolean;
  newSource: NewDrawingSource | null;
}

export interface DrawingCommandActions {
  controller: DrawingController;
  setTool(tool: DrawingTool): void;
  clearSelection(): void;
  showSheet(sheetId: string): void;
  openNewDrawing(source: NewDrawingSource): void;
  openExport(modelId: string): void;
  showInspector(): void;
}

const kNoDrawing = "Open or create a drawing first";
const kNoView = "Select a view on the sheet first";
const kNoAssembly = "Only for drawings of assemblies";

export function buildDrawingCommands(s: DrawingSituation, a: DrawingCommandActions): DrawingCommand[] {
  const c = a.controller;
  const id = s.drawingId;
  const isAssembly = s.state?.sourceKind === "assembly";
  const selectedView = s.selection?.kind === "view" ? s.selection.id : null;
  const shown = s.state ? shownSheet(s.state, s.shownSheetId) : undefined;
  const onSheet = (): Rec => (shown && shown.index !== 0 ? { sheet: shown.id } : {});
  const send = (ops: Rec[] | null, label: string) => () => {
    if (id && ops) void c.apply(id, ops, { label });
  };
  const tool = (wanted: "dimension" | "note" | "ordinate" | SymbolKind) => () => a.setTool(toggleTool(s.tool, wanted));
  const isSymbol = (symbol: SymbolKind) => s.tool.kind === "symbol" && s.tool.symbol === symbol;

  type Spec = Omit<DrawingCommand, "group" | "run"> & { group?: DrawingCommand["group"]; run(): void; needs?: "view" | "assembly" };
  const specs: Spec[] = [];
  const source = s.newSource;
  const newBlocked = !s.viewportReady || s.opening || !source;
  specs.push({
    id: "drawing.new",
    title: "New Drawing…",
    keywords: ["drawing", "2d", "sheet", "blueprint", "detailing", "engineering drawing", "make drawing from part"],
    hint: source ? `2D drawing of ${source.name}` : "Make a 2D drawing of the active part, assembly or STEP model",
    ...(newBlocked ? { disabled: true, disabledReason: "Open a part, an assembly or a STEP model first" } : {}),
    run: () => source && a.openNewDrawing(source),
  });
  for (const o of kOrientations) {
    specs.push({
      id: `drawing.view.${o}`,
      title: `Add ${kOrientationNames[o]} View`,
      keywords: ["view", "projected view", "standard view", o],
      run: () => send([{ op: "add_view", view: { type: "standard", orientation: o, ...onSheet() } }], "Could not add the view")(),
    });
  }
  specs.push({
    id: "drawing.detail", title: "Detail View", keywords: ["detail", "enlarged", "zoom", "magnify"], hint: "Enlarge the middle of the selected view (2×)", needs: "view",
    run: () => s.state && selectedView && send([detailViewOp(s.state, selectedView)].filter((x): x is Rec => x !== null), "Could not add the detail view")(),
  });
  specs.push({
    id: "drawing.section", title: "Section View", keywords: ["section", "cut", "cross section", "hatch"], hint: "Cut the selected view through its middle", needs: "view",
    run: () => s.state && selectedView && send([sectionViewOp(s.state, selectedView)].filter((x): x is Rec => x !== null), "Could not add the section view")(),
  });
  specs.push({
    id: "drawing.autoDimension", title: "Auto Dimension", keywords: ["dimension", "auto", "overall size", "holes"], hint: "Overall sizes, hole diameters and positions, radii",
    run: send([{ op: "auto_dimension" }], "Auto dimension failed"),
  });
  specs.push({
    id: "drawing.dimension", title: "Smart Dimension", keywords: ["dimension", "measure", "smart dimension", "distance", "diameter", "radius", "angle"],
    hint: "Pick edges, circles or arcs to dimension", checked: s.tool.kind === "dimension", run: tool("dimension"),
  });
  specs.push({ id: "drawing.note", title: "Note", keywords: ["note", "text", "annotation", "label"], hint: "Place a text note on the sheet", checked: s.tool.kind === "note", run: tool("note") });
  specs.push({
    id: "drawing.ordinate", title: "Ordinate Dimensions", keywords: ["ordinate", "baseline", "datum dimensions", "coordinate dimensions"],
    hint: "Pick an origin, then points; Enter adds ordinates from the origin", checked: s.tool.kind === "ordinate", run: tool("ordinate"),
  });
  specs.push({ id: "drawing.datum", title: "Datum Feature", keywords: ["datum", "gd&t", "gdt", "reference"], hint: "Pick the datum feature edge", checked: isSymbol("datum"), run: tool("datum") });
  specs.push({
    id: "drawing.gdt", title: "Geometric Tolerance", keywords: ["gd&t", "gdt", "feature control frame", "flatness", "perpendicularity", "position", "tolerance"],
    hint: "Feature control frame on an edge (select a dimension to attach one to it)", checked: isSymbol("gdt"), run: tool("gdt"),
  });
  specs.push({ id: "drawing.finish", title: "Surface Finish", keywords: ["surface finish", "roughness", "ra", "texture"], hint: "Surface texture symbol on an edge", checked: isSymbol("finish"), run: tool("finish") });
  specs.push({
    id: "drawing.sheet.add", title: "Add Sheet", keywords: ["sheet", "page", "multi sheet", "second sheet"], hint: "Add a sheet to the drawing",
    run: () => id && void c.addSheet(id),
  });
  specs.push({ id: "drawing.balloon", title: "Balloon", keywords: ["balloon", "item number", "callout"], hint: "Pick an edge of a component", checked: isSymbol("balloon"), needs: "assembly", run: tool("balloon") });
  specs.push({
    id: "drawing.autoBalloon", title: "Auto Balloon", keywords: ["balloon", "auto balloon", "item numbers"], hint: "One balloon per BOM item on the selected (or isometric) view", needs: "assembly",
    run: send([{ op: "auto_balloon", ...(selectedView ? { view: selectedView } : {}) }], "Auto balloon failed"),
  });
  specs.push({
    id: "drawing.bomTable", title: "BOM Table", keywords: ["bom", "bill of materials", "parts list", "table"], hint: "Bill of materials above the title block", needs: "assembly",
    run: () => send([{ op: "add_annotation", annotation: { type: "bom_table", ...onSheet() } }], "Could not add the BOM table")(),
  });
  specs.push({
    id: "drawing.exploded", title: "Exploded View", keywords: ["exploded", "explode", "assembly view"], hint: "An exploded isometric view of the assembly", needs: "assembly",
    run: () => send([{ op: "add_view", view: { type: "standard", orientation: "iso", explode: 1, ...onSheet() } }], "Could not add the exploded view")(),
  });
  specs.push({
    id: "drawing.titleBlock", title: "Title Block", keywords: ["title block", "part number", "material", "author", "revision"], hint: "Edit the title block fields",
    run: () => {
      a.clearSelection();
      a.showInspector();
    },
  });
  specs.push({ id: "drawing.save", title: "Save drawing", group: "File", keywords: ["save", "vtdrw"], hint: "Save the drawing (.vtdrw)", run: () => id && void c.save(id) });
  specs.push({ id: "drawing.saveAs", title: "Save drawing as…", group: "File", keywords: ["save as", "vtdrw"], run: () => id && void c.save(id, true) });
  specs.push({ id: "drawing.export", title: "Export drawing…", group: "File", keywords: ["export", "pdf", "dxf", "svg", "print"], hint: "PDF, DXF or SVG", run: () => id && a.openExport(id) });
  const extra: Record<ExportFormat, string> = { pdf: "print", dxf: "cad cam laser", svg: "vector" };
  for (const f of ["pdf", "dxf", "svg"] as const) {
    specs.push({ id: `drawing.export.${f}`, title: `Export ${f.toUpperCase()}`, group: "File", keywords: [f, "export", extra[f]], run: () => id && void c.exportDrawing(id, f) });
  }
  specs.push({ id: "drawing.undo", title: "Undo", group: "Edit", keywords: [], run: () => id && void c.undo(id) });
  specs.push({ id: "drawing.redo", title: "Redo", group: "Edit", keywords: [], run: () => id && void c.redo(id) });

  return specs.map(({ needs, group, run, ...rest }) => {
    const cmd: DrawingCommand = { ...rest, group: group ?? "Drawing", run };
    if (cmd.id === "drawing.new") return cmd;
    const reason =
      needs === "view" && !selectedView ? kNoView
      : needs === "assembly" && !isAssembly ? kNoAssembly
      : !id ? kNoDrawing
      : null;
    if (reason) {
      cmd.disabled = true;
      cmd.disabledReason = reason;
    }
    return cmd;
  });
}

const kStillOnSheet = new Set(["view.touchMode", "view.toggleProjection", "view.fullScreen"]);
const kOffSheet = new Set(["edit.delete", "edit.repeat", "app.escape", "confirm.toPointer", "feature.rename"]);

/** The reason a command of the 3-D window is disabled while a drawing is active, or null. */
export function disabledOnDrawingSheet(commandId: string): string | null {
  if (kStillOnSheet.has(commandId)) return null;
  const prefixed = ["view.", "display.", "select.", "inspect."].some((p) => commandId.startsWith(p));
  return prefixed || kOffSheet.has(commandId) ? "Not available on a drawing sheet" : null;
}

/** The native menu's items that run the drawing's own commands while a drawing is active. */
export const kDrawingMenuCommands: Readonly<Record<string, string>> = {
  "part.save": "drawing.save",
  "part.saveAs": "drawing.saveAs",
  "part.export": "drawing.export",
  "edit.undo": "drawing.undo",
  "edit.redo": "drawing.redo",
};
