// The drawing controller: the one owner of the drawing commands of the
// bridge. Every answer replaces the local drawing state whole; every user
// action becomes one list of operations sent in one call (one undo step).
import { errorText, isErrorBody } from "../bridge/errors";
import { hasCapability, type DrawingRequest, type ModelSummary, type SavedElsewhereListener } from "../bridge/model_source";
import type { Unlisten } from "../bridge/host";
import type { UiStore } from "../store/ui_store";
import { baseName } from "../flows/recent_files";
import { proposedExportPath } from "../flows/open_flow";
import { assistantActivated, userMayActOnActive } from "../flows/assistant_switch";
import { saveAskingOverChanged, type AskChangedFile } from "../flows/save_export";
import { sheetAfterDelete, shownSheet } from "./labels";
import { readDrawingState, type DrawingState, type Pt, type Rec } from "./state";
import {
  asSelection,
  asTool,
  inferDimension,
  kDimensionPickHelp,
  kOrdinateHelp,
  kSelectTool,
  ordinateOperation,
  ordinateRef,
  pickForDimension,
  pickForOrdinate,
  pickForSymbol,
  type DrawingSelection,
  type DrawingTool,
  type SymbolForm,
} from "./tools";

/** The bridge operations the controller uses (all of them optional: a source may lack drawings). */
export interface DrawingSource {
  newDrawing?(request: DrawingRequest): Promise<unknown>;
  getDrawing?(modelId: string): Promise<unknown>;
  applyDrawingOperations?(modelId: string, ops: unknown[]): Promise<unknown>;
  drawingUndo?(modelId: string): Promise<unknown>;
  drawingRedo?(modelId: string): Promise<unknown>;
  exportDrawing?(modelId: string, format: string, path?: string | null, sheet?: unknown, defaultPath?: string | null): Promise<unknown>;
  saveDrawing?(modelId: string, path?: string | null, overwrite?: boolean): Promise<unknown>;
  onDrawingChanged?(handler: (payload: unknown) => void): Unlisten;
  onModelChanged?(handler: (payload: { modelId: string }) => void): Unlisten;
}

export interface DrawingControllerDeps {
  source: DrawingSource;
  store: UiStore;
  /** Picks up the models the shell has open but the store lacks. */
  syncModels(): Promise<void>;
  /** The host's note of a saved model (records the recent file). */
  onSaved?(summary: ModelSummary, path: string): void;
  /** The question a save refused over a file another program changed asks; without it the refusal is said. */
  askChangedFile?: AskChangedFile;
}

export interface ApplyOptions {
  quiet?: boolean;
  label?: string;
}

export type ExportFormat = "pdf" | "dxf" | "svg";

/** What a canvas reports; the workspace turns each into operations. */
export type CanvasReport =
  | { kind: "select"; pick: DrawingSelection | null }
  | { kind: "moveView"; id: string; position: Pt }
  | { kind: "moveDimension"; id: string; point: Pt }
  | { kind: "moveAnnotation"; id: string; point: Pt }
  | { kind: "delete"; selection: DrawingSelection }
  | { kind: "pickEdge"; view: string; ref: string; point: Pt }
  | { kind: "placeNote"; point: Pt }
  | { kind: "cancelTool" }
  | { kind: "commitTool" };

/** What the workspace has to show after a report: a dialog to open. */
export type WorkspaceDialog = { kind: "note"; at: Pt } | { kind: "symbol"; form: SymbolForm } | null;

/** An event's summary is taken only when it has the members the window reads. */
function isSummary(v: unknown): v is ModelSummary {
  const r = v as Record<string, unknown> | null;
  return !!r && typeof r === "object" && typeof r.name === "string" && typeof r.kind === "string" && Array.isArray(r.bodies);
}

class Failure {
  constructor(readonly error: unknown) {}
}

export class DrawingController {
  readonly enabled: boolean;
  private savedElsewhere = new Set<SavedElsewhereListener>();

  constructor(private readonly deps: DrawingControllerDeps) {
    const s = deps.source as Record<string, unknown>;
    this.enabled = hasCapability(s, "drawings");
  }

  private get state() {
    return this.deps.store.getState();
  }

  drawing(modelId: string): DrawingState | undefined {
    return this.state.drawings[modelId] as DrawingState | undefined;
  }

  tool(): DrawingTool {
    return asTool(this.state.drawingTool);
  }

  private toast(kind: "info" | "success" | "error", title: string, message?: string, timeoutMs?: number) {
    this.state.pushToast({ kind, title, ...(message !== undefined ? { message } : {}), ...(timeoutMs !== undefined ? { timeoutMs } : {}) });
  }

  /** An error toast unless the user dismissed a chooser. */
  private report(title: string, error: unknown) {
    if (isErrorBody(error) && error.code === "cancelled") return;
    this.toast("error", title, errorText(error));
  }

  /** Reads an answer; a malformed one becomes a failure of the call. */
  private async call(run: () => Promise<unknown> | undefined): Promise<DrawingState> {
    let answer: unknown;
    try {
      answer = await run();
    } catch (error) {
      throw new Failure(error);
    }
    const read = readDrawingState(answer);
    if (!read.ok) throw new Failure({ code: "internal", message: read.error });
    return read.state;
  }

  /** Takes an answer in: stores it, follows it in the summary, drops a selection that vanished. */
  takeIn(state: DrawingState): void {
    const s = this.state;
    s.setDrawing(state.modelId, state);
    const summary = s.models.find((m) => m.modelId === state.modelId);
    if (summary && (summary.revision !== state.revision || summary.dirty !== state.dirty || summary.name !== state.document.name)) {
      s.updateModel({ ...summary, revision: state.revision, dirty: state.dirty, name: state.document.name, sourceModelId: state.sourceModelId ?? null });
    }
    if (this.state.activeModelId !== state.modelId) return;
    const sel = asSelection(this.state.drawingSelection);
    if (!sel || sel.kind === "edge") return;
    const list = sel.kind === "view" ? state.document.views : sel.kind === "dimension" ? state.document.dimensions : state.document.annotations;
    if (!list.some((x) => x.id === sel.id)) this.state.setDrawingSelection(null);
  }

  async load(modelId: string): Promise<DrawingState | null> {
    if (!this.enabled) return null;
    for (let attempt = 0; ; attempt++) {
      try {
        const state = await this.call(() => this.deps.source.getDrawing?.(modelId));
        this.takeIn(state);
        return state;
      } catch (f) {
        const error = (f as Failure).error;
        const closed = this.closedMeanwhile(modelId, error);
        // Its model closed while the views were projected: the next answer shows the drawing's last known state.
        if (closed === "source" && attempt === 0) continue;
        if (closed === null) this.report("Could not update the drawing", error);
        return null;
      }
    }
  }

  /**
   * Which close a refused load is about: the drawing's own (a close that went as asked, by the user or an
   * assistant, while the load was on its way) or its source model's, or none.
   */
  private closedMeanwhile(modelId: string, error: unknown): "drawing" | "source" | null {
    if (!isErrorBody(error) || error.code !== "not_found") return null;
    const notOpen = (id: string | null | undefined) => !!id && error.message === `no open model with id '${id}'`;
    const summary = this.state.models.find((m) => m.modelId === modelId);
    if (!summary || notOpen(modelId)) return "drawing";
    return notOpen(this.drawing(modelId)?.sourceModelId ?? summary.sourceModelId) ? "source" : null;
  }

  async newDrawing(request: DrawingRequest): Promise<string | null> {
    if (!this.enabled) return null;
    this.state.setStatus({ state: "loading", message: "Projecting views…" });
    try {
      const state = await this.call(() => this.deps.source.newDrawing?.(request));
      await this.deps.syncModels().catch(() => undefined);
      this.takeIn(state);
      this.state.setActiveModel(state.modelId);
      this.state.setDrawingSelection(null);
      this.state.setStatus({ state: "ready", message: `Created ${state.document.name}` });
      return state.modelId;
    } catch (f) {
      const error = (f as Failure).error;
      this.state.setStatus({ state: "error", message: `New drawing failed: ${errorText(error)}` });
      this.toast("error", "Could not create the drawing", errorText(error));
      return null;
    }
  }

  async apply(modelId: string, ops: Rec[], options: ApplyOptions = {}): Promise<boolean> {
    if (!this.enabled || ops.length === 0) return false;
    try {
      this.takeIn(await this.call(() => this.deps.source.applyDrawingOperations?.(modelId, ops)));
      return true;
    } catch (f) {
      if (!options.quiet) this.report(options.label ?? "Drawing change failed", (f as Failure).error);
      return false;
    }
  }

  private async step(modelId: string, undo: boolean): Promise<void> {
    if (!this.enabled) return;
    // A drawing an assistant made active takes no undo meant for the model before, as a part does not.
    if (this.deps.store.getState().activeModelId === modelId && !userMayActOnActive(this.deps.store, undo ? "Undo" : "Redo")) return;
    try {
      this.takeIn(await this.call(() => (undo ? this.deps.source.drawingUndo?.(modelId) : this.deps.source.drawingRedo?.(modelId))));
    } catch (f) {
      const error = (f as Failure).error;
      if (isErrorBody(error) && error.code === "bad_request") this.state.setStatus({ state: "idle", message: error.message });
      else this.report(undo ? "Undo failed" : "Redo failed", error);
    }
  }
  undo = (modelId: string) => this.step(modelId, true);
  redo = (modelId: string) => this.step(modelId, false);

  async save(modelId: string, saveAs = false): Promise<boolean> {
    if (!this.enabled) return false;
    const summary = this.state.models.find((m) => m.modelId === modelId);
    const path = saveAs ? null : (summary?.sourcePath ?? null);
    let saved: string;
    try {
      const save = async (to: string | null, overwrite: boolean) =>
        overwrite ? this.deps.source.saveDrawing?.(modelId, to, true) : this.deps.source.saveDrawing?.(modelId, to);
      const ask = this.deps.askChangedFile;
      const answer = (await (ask ? saveAskingOverChanged(summary?.name ?? "the drawing", ask, save, path, modelId) : save(path, false))) as
        | { path?: unknown }
        | null
        | undefined;
      if (answer === null) return false;
      saved = typeof answer?.path === "string" ? answer.path : (path ?? "");
    } catch (error) {
      this.report("Could not save the drawing", error);
      return false;
    }
    const now = this.state.models.find((m) => m.modelId === modelId);
    if (now) {
      const updated = { ...now, sourcePath: saved, dirty: false };
      this.state.updateModel(updated);
      this.deps.onSaved?.(updated, saved);
    }
    await this.load(modelId);
    this.toast("success", `Saved ${baseName(saved)}`, undefined, 3000);
    return true;
  }

  async exportDrawing(modelId: string, format: ExportFormat): Promise<void> {
    if (!this.enabled) return;
    const upper = format.toUpperCase();
    try {
      // The save dialog proposes the drawing's name beside its file, as Save and the part exports do.
      const model = this.state.models.find((m) => m.modelId === modelId);
      const proposal = model ? proposedExportPath(model, format, "") : null;
      const answer = ((await this.deps.source.exportDrawing?.(modelId, format, null, null, proposal)) ?? {}) as { path?: unknown; bytes?: unknown; files?: unknown };
      const path = typeof answer.path === "string" ? answer.path : "";
      const files = Array.isArray(answer.files) ? answer.files.filter((f): f is string => typeof f === "string") : [];
      if (files.length > 1) {
        this.toast("success", `Exported ${files.length} ${upper} files`, `One per sheet: ${files.map(baseName).join(", ")}`, 5000);
      } else {
        const bytes = typeof answer.bytes === "number" && Number.isFinite(answer.bytes) ? answer.bytes : 0;
        this.toast("success", `Exported ${baseName(path)}`, `${upper}, ${(bytes / 1024).toFixed(1)} KB`, 5000);
      }
    } catch (error) {
      this.report(`Could not export ${upper}`, error);
    }
  }

  // ---- tools

  /** A Smart Dimension pick; commits when the pick completes a set. */
  async pickEdge(modelId: string, view: string, edgeId: string): Promise<void> {
    const state = this.drawing(modelId);
    if (!state) return;
    const outcome = pickForDimension(state, this.tool(), view, edgeId);
    if (outcome.kind === "ignored") return;
    this.state.setDrawingTool(outcome.tool);
    if (outcome.kind === "commit") await this.commitDimension(modelId);
  }

  /** Commits the Smart Dimension tool as it stands in the store. */
  async commitDimension(modelId: string): Promise<void> {
    const tool = this.tool();
    const state = this.drawing(modelId);
    if (tool.kind !== "dimension" || !tool.view || tool.refs.length === 0 || !state) return;
    this.state.setDrawingTool({ kind: "dimension", refs: [] });
    const inferred = inferDimension(state, tool.view, tool.refs);
    if (!inferred) {
      this.toast("info", kDimensionPickHelp);
      return;
    }
    await this.apply(modelId, [{ op: "add_dimension", dimension: { view: tool.view, kind: inferred.kind, refs: inferred.refs } }], {
      label: "Could not add the dimension",
    });
  }

  async commitOrdinate(modelId: string): Promise<void> {
    const state = this.drawing(modelId);
    const op = state ? ordinateOperation(state, this.tool()) : null;
    if (!op) {
      this.toast("info", kOrdinateHelp);
      return;
    }
    this.state.setDrawingTool(kSelectTool);
    await this.apply(modelId, [op], { label: "Could not add the ordinate dimensions" });
  }

  private shown(modelId: string) {
    const state = this.drawing(modelId);
    return state ? shownSheet(state, this.state.drawingSheet[modelId]) : undefined;
  }

  /** What the workspace makes of one canvas report; a dialog to open, or null. */
  async canvasReport(modelId: string, report: CanvasReport): Promise<WorkspaceDialog> {
    const s = this.state;
    switch (report.kind) {
      case "select":
        s.setDrawingSelection(report.pick);
        return null;
      case "moveView":
        await this.apply(modelId, [{ op: "move_view", id: report.id, position: report.position }]);
        return null;
      case "moveDimension":
        await this.apply(modelId, [{ op: "update_dimension", id: report.id, patch: { position: report.point } }]);
        return null;
      case "moveAnnotation":
        await this.apply(modelId, [{ op: "update_annotation", id: report.id, patch: { position: report.point } }]);
        return null;
      case "delete": {
        const sel = report.selection;
        if (sel.kind === "edge") return null;
        const op = sel.kind === "dimension" ? "remove_dimension" : sel.kind === "annotation" ? "remove_annotation" : "remove_view";
        if (await this.apply(modelId, [{ op, id: sel.id }])) s.setDrawingSelection(null);
        return null;
      }
      case "pickEdge":
        return this.toolPick(modelId, report.view, report.ref, report.point);
      case "placeNote":
        return this.tool().kind === "note" ? { kind: "note", at: report.point } : null;
      case "cancelTool":
        s.setDrawingTool(kSelectTool);
        return null;
      case "commitTool":
        if (this.tool().kind === "ordinate") await this.commitOrdinate(modelId);
        else await this.commitDimension(modelId);
        return null;
    }
  }

  private async toolPick(modelId: string, view: string, ref: string, point: Pt): Promise<WorkspaceDialog> {
    const tool = this.tool();
    const state = this.drawing(modelId);
    if (!state) return null;
    if (tool.kind === "dimension") {
      await this.pickEdge(modelId, view, ref);
    } else if (tool.kind === "ordinate") {
      const frame = this.shown(modelId)?.views.find((v) => v.id === view);
      this.state.setDrawingTool(pickForOrdinate(tool, view, ordinateRef(state, view, ref, point, frame)));
    } else if (tool.kind === "symbol") {
      const pick = pickForSymbol(state, tool, view, ref);
      if (pick.kind === "form") return { kind: "symbol", form: pick.form };
      if (pick.kind === "send") await this.apply(modelId, [pick.op], { label: "Could not add the balloon" });
    }
    return null;
  }

  /** "Add" in the note dialog. */
  async addNote(modelId: string, at: Pt, text: string): Promise<boolean> {
    this.state.setDrawingTool(kSelectTool);
    const sheet = this.shown(modelId);
    const annotation: Rec = { type: "note", text: text.trim(), position: at };
    if (sheet && sheet.index !== 0) annotation.sheet = sheet.id;
    return this.apply(modelId, [{ op: "add_annotation", annotation }]);
  }

  // ---- sheet tabs

  showSheet(modelId: string, sheetId: string): void {
    this.state.setDrawingSheet(modelId, sheetId);
    this.state.setDrawingSelection(null);
  }

  renameSheet(modelId: string, sheetId: string, text: string): Promise<boolean> {
    const name = text.trim();
    return this.apply(modelId, [{ op: "update_sheet", sheet: sheetId, patch: { name: name === "" ? null : name } }]);
  }

  moveSheet(modelId: string, sheetId: string, index: number): Promise<boolean> {
    return this.apply(modelId, [{ op: "move_sheet", id: sheetId, index }]);
  }

  async deleteSheet(modelId: string, sheetId: string): Promise<boolean> {
    const before = this.drawing(modelId)?.sheets ?? [];
    const next = sheetAfterDelete(before, sheetId);
    const ok = await this.apply(modelId, [{ op: "remove_sheet", id: sheetId }], { label: "Could not delete the sheet" });
    if (ok && next) this.state.setDrawingSheet(modelId, next);
    return ok;
  }

  async addSheet(modelId: string): Promise<boolean> {
    const ok = await this.apply(modelId, [{ op: "add_sheet" }], { label: "Could not add a sheet" });
    const last = this.drawing(modelId)?.sheets.at(-1);
    if (ok && last) this.state.setDrawingSheet(modelId, last.id);
    return ok;
  }

  // ---- change events

  /** Subscribes to the change events; returns the unsubscription. */
  listen(): () => void {
    if (!this.enabled) return () => undefined;
    const stops: Unlisten[] = [];
    const src = this.deps.source;
    // A change of the active model leaves no tool or selection of the drawing before it.
    let active = this.state.activeModelId;
    stops.push(
      this.deps.store.subscribe((s) => {
        if (s.activeModelId === active) return;
        active = s.activeModelId;
        if (asTool(s.drawingTool).kind !== "select") s.setDrawingTool(kSelectTool);
        if (s.drawingSelection !== null) s.setDrawingSelection(null);
      }),
    );
    stops.push(src.onDrawingChanged!((payload) => void this.onDrawingChanged(payload)));
    if (hasCapability(src as Record<string, unknown>, "modeling") && src.onModelChanged) {
      stops.push(src.onModelChanged((e) => void this.onModelChanged(e)));
    }
    return () => stops.forEach((stop) => stop());
  }

  /**
   * Listens for an assistant's save of a drawing to a file other than the one the window names (its first
   * file included): Save writes there from then on, so the window must say so.
   */
  onSavedElsewhere(listener: SavedElsewhereListener): Unlisten {
    this.savedElsewhere.add(listener);
    return () => void this.savedElsewhere.delete(listener);
  }

  async onDrawingChanged(payload: unknown): Promise<void> {
    const e = (payload ?? {}) as { modelId?: unknown; summary?: unknown; revision?: unknown; source?: unknown; savedPath?: unknown };
    if (typeof e.modelId !== "string") return;
    const modelId = e.modelId;
    const summary = isSummary(e.summary) ? e.summary : null;
    const source = typeof e.source === "string" && e.source !== "" ? e.source : null;
    const name = summary && typeof summary.name === "string" ? summary.name : modelId;
    const shown = this.state.models.find((m) => m.modelId === modelId);
    if (shown) {
      const saved = typeof e.savedPath === "string" && e.savedPath !== "" ? e.savedPath : null;
      const savedTo = saved !== null && saved !== (shown.sourcePath ?? null) ? saved : null;
      if (summary) this.state.updateModel({ ...summary, modelId });
      const stored = this.drawing(modelId);
      if (!stored || stored.revision !== e.revision || source) await this.load(modelId);
      // An assistant's save says so itself, with the file it wrote; one to the same file changed nothing shown.
      if (savedTo && this.state.models.some((m) => m.modelId === modelId)) {
        const author = source?.trim() || "AI assistant";
        for (const l of [...this.savedElsewhere]) l(modelId, savedTo, author, shown.name);
      } else if (source && saved === null) this.toast("info", `${source} updated ${name}`, undefined, 4000);
      return;
    }
    const before = this.state.activeModelId;
    await this.deps.syncModels().catch(() => undefined);
    if (this.state.models.some((m) => m.modelId === modelId)) {
      await this.load(modelId);
      if (this.state.models.some((m) => m.modelId === modelId)) this.state.setActiveModel(modelId);
    }
    // The assistant's drawing takes the window's place: said so, with the way back.
    if (source) assistantActivated(this.deps.store, modelId, before, source, { title: `${source} created ${name}`, timeoutMs: 5000 });
  }

  async onModelChanged(e: { modelId?: unknown }): Promise<void> {
    if (typeof e?.modelId !== "string") return;
    const drawings = Object.values(this.state.drawings as Record<string, DrawingState>).filter((d) => d.sourceModelId === e.modelId);
    for (const d of drawings) await this.load(d.modelId);
  }
}
