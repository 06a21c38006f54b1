// The sketch session's controller: a working copy of the sketch that is
// solved after every change, its own undo history, the tool state machine
// and the pointer handling of the overlay. Every solving or editing step runs
// in one serial queue, so a change never overtakes an earlier one; drag
// solves bypass it with at most one in flight and the newest one waiting.
import { parseValueText } from "../../expr/expressions";
import { round3, type P2, type P3, type PlaneFrame, type SketchEntity } from "../geometry";
import type { DragRequest } from "../solver";
import { cloneContent, contentFromFeature, entityOfRef, IdAllocator, type Content, type SketchItem } from "./content";
import { inferDimension, relationLabel, relationsForSelection, roundedMeasure } from "./relations";
import {
  readEditAnswer,
  readSolveAnswer,
  type SketchRecord,
  type SketchServices,
  type SolveAnswer,
} from "./services";
import { defaultSelectionToolValues, defaultToolOptions, type EditorState, type Hint, type HintTone, type SelectionToolValues } from "./editor_state";
import { entityPolylines } from "./overlay";
import { dist, hitTest, keyPoints, pt, snapPoint, type Hit, type Snapped } from "./snapping";
import { splineEndHandle } from "../geometry";
import {
  clickTool,
  finishSpline,
  freshTool,
  isDrawingTool,
  isModifyTool,
  kAligningTools,
  kTwoClickTools,
  type TextOptions,
  type ToolName,
} from "./tools";

export {
  defaultSelectionToolValues,
  defaultToolOptions,
  type EditorState,
  type Hint,
  type HintTone,
  type SelectionToolValues,
  type ToolOptions,
} from "./editor_state";

/** A pointer position handed from the viewport, in sketch-plane millimetres. */
export interface PointerSample {
  at: P2;
  tol: number;
  shift: boolean;
  grid: number;
  modelEdge?: P3 | null;
}

export interface ControllerOptions {
  services: SketchServices;
  /** The edited sketch feature; null for a new sketch. */
  feature: Record<string, unknown> | null;
  plane: unknown;
  frame: PlaneFrame | null;
  /** The frame is a local estimate (a selected face's) that the first solve's frame replaces. */
  provisionalFrame?: boolean;
  /** Called once, when the frame first becomes known. */
  onFrameKnown?: (frame: PlaneFrame, content: Content) => void;
}

export const kMaxUndo = 100;
const kDraggedPolls = 200;
const kDraggedPollMs = 5;

export const kEditNeedsDesktop = "Sketch editing tools need the desktop app";
export const kMadeDriven = "Dimension made driven (reference): a driving value would over-define the sketch";
export const kNothingDrawn = "Nothing drawn yet. Draw a shape, then confirm.";

const isPlainItem = (s: string) => !s.includes(".") && !s.includes(":");
const message = (e: unknown) => (e instanceof Error ? e.message : typeof e === "object" && e && typeof (e as { message?: unknown }).message === "string" ? (e as { message: string }).message : String(e));

/** The status line of the panel and its colour. */
export function statusText(state: Pick<EditorState, "content" | "report">): { text: string; tone: "neutral" | "solving" | "over" | "defined" | "under" } {
  if (state.content.entities.length === 0) return { text: "Empty sketch — pick a tool (L, R, C, A)", tone: "neutral" };
  const r = state.report;
  if (!r) return { text: "Solving…", tone: "solving" };
  if (!r.solved) return { text: "Over defined — cannot be solved", tone: "over" };
  if (r.status === "over_constrained") return { text: "Over defined (redundant relations)", tone: "over" };
  if (r.status === "fully_constrained") return { text: "Fully defined", tone: "defined" };
  return { text: `Under defined · ${r.dof} DOF`, tone: "under" };
}

/** Rounds coordinates, radii, widths and minor radii to 1e-6 and writes −0 as 0. */
export function roundEntity(e: SketchEntity): SketchEntity {
  const r6 = (x: number) => {
    const v = Math.round(x * 1e6) / 1e6;
    return Object.is(v, -0) ? 0 : v;
  };
  const walk = (v: unknown): unknown => (typeof v === "number" ? r6(v) : Array.isArray(v) ? v.map(walk) : v);
  const out: SketchEntity = { ...e };
  for (const [k, v] of Object.entries(e)) {
    if (Array.isArray(v)) out[k] = walk(v);
    else if ((k === "radius" || k === "width" || k === "minorRadius") && typeof v === "number") out[k] = r6(v);
  }
  return out;
}

interface PressInfo {
  at: P2;
  tol: number;
  hadClicks: boolean;
  hit: Hit;
  moved: boolean;
  before: Content | null;
}

export class SketchController {
  private state: EditorState;
  private listeners = new Set<(s: EditorState) => void>();
  private queue: Promise<unknown> = Promise.resolve();
  private press: PressInfo | null = null;
  private framed = false;
  private dragGeneration = 0;
  private dragInFlight = false;
  private dragWaiting: DragRequest | null = null;
  private trimRecords: Array<{ entity: string; at: P2 }> = [];
  private readonly featureId: string | undefined;
  private provisional: boolean;

  constructor(private readonly options: ControllerOptions) {
    const content = contentFromFeature(options.feature);
    const feature = options.feature ?? {};
    this.featureId = typeof feature.id === "string" ? feature.id : undefined;
    this.provisional = options.provisionalFrame === true;
    this.state = {
      plane: options.plane,
      frame: options.frame,
      profiles: Array.isArray(feature.profiles) ? structuredClone(feature.profiles) : [],
      content,
      report: null,
      regions: 0,
      openSegments: [],
      innerSegments: [],
      profileError: null,
      outlines: {},
      past: [],
      future: [],
      dirty: false,
      tool: freshTool(content.entities.length > 0 ? "select" : "line"),
      construction: false,
      gridSnap: true,
      opts: defaultToolOptions(),
      selectionValues: defaultSelectionToolValues(),
      selection: [],
      hover: null,
      cursor: null,
      snapped: null,
      dragging: false,
      editingDim: null,
      trimPath: null,
      hint: null,
      canEdit: options.services.edit !== null,
      notice: null,
      commitError: null,
      committing: false,
      leaving: false,
    };
    if (options.frame) this.frameKnown(options.frame);
  }

  getState(): EditorState {
    return this.state;
  }

  subscribe(listener: (s: EditorState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<EditorState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l(this.state);
  }

  /** Runs a step after every earlier one has settled; the returned promise settles with it. */
  private enqueue<T>(step: () => Promise<T>): Promise<T> {
    const run = this.queue.then(step, step);
    this.queue = run.catch(() => undefined);
    return run;
  }

  /** Resolves once every queued step has settled. */
  idle(): Promise<void> {
    return this.queue.then(() => undefined);
  }

  private frameKnown(frame: PlaneFrame): void {
    if (this.framed) return;
    this.framed = true;
    this.options.onFrameKnown?.(frame, this.state.content);
  }

  sketchRecord(content: Content = this.state.content): SketchRecord {
    return {
      type: "sketch",
      ...(this.featureId !== undefined ? { id: this.featureId } : {}),
      plane: this.state.plane,
      profiles: this.state.profiles,
      entities: content.entities,
      constraints: content.constraints,
      dimensions: content.dimensions,
    };
  }

  private async solve(content: Content, dragged: DragRequest | null = null): Promise<SolveAnswer> {
    return readSolveAnswer(await this.options.services.solve(this.sketchRecord(content), dragged));
  }

  private hint(text: string | null, tone: HintTone = "info"): void {
    this.set({ hint: text === null ? null : { text, tone } });
  }

  // ---- solving and committing changes

  /** The first solve, and the solve after the part's parameters changed. */
  resolve(): Promise<void> {
    return this.enqueue(async () => {
      try {
        const answer = await this.solve(this.state.content);
        this.acceptSolved(this.state.content, answer);
      } catch (e) {
        this.hint(message(e), "error");
      }
    });
  }

  private acceptSolved(content: Content, answer: SolveAnswer): Content {
    const solved = answer.report.solved && answer.entities ? { ...content, entities: answer.entities } : content;
    const frame = this.provisional && answer.frame ? answer.frame : (this.state.frame ?? answer.frame);
    if (answer.frame) this.provisional = false;
    this.set({
      content: solved,
      report: answer.report,
      regions: answer.regions,
      openSegments: answer.openSegments,
      innerSegments: answer.innerSegments,
      profileError: answer.profileError,
      outlines: answer.outlines,
      frame,
    });
    if (frame) this.frameKnown(frame);
    return solved;
  }

  /**
   * Solves a new content and accepts it unless it makes a solvable sketch
   * unsolvable. Just-added relations that over-define are dropped (refused
   * when strict), just-added dimensions that over-define become driven.
   */
  private async commitChange(change: {
    content: Content;
    record?: Content;
    added?: readonly string[];
    strict?: boolean;
    success?: string;
  }): Promise<boolean> {
    const added = new Set(change.added ?? []);
    const record = change.record ?? this.state.content;
    let content = cloneContent(change.content);
    let success = change.success ?? null;
    let answer: SolveAnswer;
    try {
      answer = await this.solve(content);
      for (let round = 0; round < 3; round++) {
        const named = [...answer.report.conflicting, ...answer.report.redundant].filter((id) => added.has(id));
        if (named.length === 0) break;
        const dims = new Set(named.filter((id) => content.dimensions.some((d) => d.id === id)));
        const cons = new Set(named.filter((id) => content.constraints.some((c) => c.id === id)));
        if (change.strict && cons.size > 0) {
          const items = content.constraints
            .filter((c) => cons.has(c.id))
            .map((c) => `${relationLabel(c.type).toLowerCase()} (${c.id})`)
            .join(", ");
          const reason = answer.report.solved ? "already defined by other constraints" : "conflicts with existing constraints";
          this.hint(`Not added: ${items} ${reason}`, "warn");
          return false;
        }
        content = {
          ...content,
          constraints: content.constraints.filter((c) => !cons.has(c.id)),
          dimensions: content.dimensions.map((d) => (dims.has(d.id) ? { ...d, reference: true } : d)),
        };
        for (const id of [...cons, ...dims]) added.delete(id);
        if (dims.size > 0) success = kMadeDriven;
        answer = await this.solve(content);
      }
    } catch (e) {
      this.hint(message(e), "error");
      return false;
    }
    const previous = this.state.report;
    if (!answer.report.solved && (previous === null || previous.solved)) {
      this.hint(answer.report.message ?? "The sketch cannot be solved with this change", "error");
      return false;
    }
    this.acceptSolved(content, answer);
    this.set({
      past: [...this.state.past, record].slice(-kMaxUndo),
      future: [],
      dirty: true,
      hint: success === null ? null : { text: success, tone: "info" },
    });
    return true;
  }

  // ---- tools

  setTool(tool: ToolName): void {
    if (isModifyTool(tool) && !this.state.canEdit) {
      this.hint(kEditNeedsDesktop, "warn");
      return;
    }
    const choose = () => {
      const keepSelection = tool === "select" || tool === "offset";
      this.set({
        tool: freshTool(tool),
        selection: keepSelection ? this.state.selection : [],
        hint: null,
        editingDim: null,
        trimPath: null,
        snapped: null,
      });
    };
    const t = this.state.tool;
    if ((t.tool === "spline" || t.tool === "splineControl") && t.clicks.length >= 2) {
      void this.enqueue(async () => {
        await this.finishOpenSpline();
        choose();
      });
    } else choose();
  }

  /** Finishes a spline with at least two clicks (Enter, Escape, a change of tool). */
  finishSpline(): Promise<void> {
    return this.enqueue(() => this.finishOpenSpline());
  }

  private async finishOpenSpline(): Promise<void> {
    const t = this.state.tool;
    if ((t.tool !== "spline" && t.tool !== "splineControl") || t.clicks.length < 2) return;
    const result = finishSpline(t, this.state.content, { construction: this.state.construction }, false);
    this.set({ tool: result.state });
    await this.addGeometry(result.entities ?? [], result.constraints ?? []);
  }

  private async addGeometry(entities: SketchEntity[], constraints: SketchItem[]): Promise<boolean> {
    if (entities.length === 0 && constraints.length === 0) return true;
    const c = this.state.content;
    return this.commitChange({
      content: { ...c, entities: [...c.entities, ...entities], constraints: [...c.constraints, ...constraints] },
      added: constraints.map((k) => k.id),
    });
  }

  setConstructionMode(on: boolean): void {
    this.set({ construction: on });
  }

  setGridSnap(on: boolean): void {
    this.set({ gridSnap: on });
  }

  /** Option inputs take finite numbers not below their minimum; rho above 0.95 is stored as 0.95. */
  setOption(name: "height" | "filletRadius" | "chamferDistance" | "offsetDistance" | "conicRho", value: number): boolean {
    const min = name === "conicRho" ? 0.05 : 0;
    if (!Number.isFinite(value) || value < min) return false;
    const o = this.state.opts;
    if (name === "height") this.set({ opts: { ...o, text: { ...o.text, height: value } } });
    else this.set({ opts: { ...o, [name]: name === "conicRho" ? Math.min(value, 0.95) : value } });
    return true;
  }

  setTextOptions(patch: Partial<Omit<TextOptions, "height">>): void {
    const o = this.state.opts;
    this.set({ opts: { ...o, text: { ...o.text, ...patch } } });
  }

  setOffsetBoth(on: boolean): void {
    this.set({ opts: { ...this.state.opts, offsetBoth: on } });
  }

  setSelectionValues(patch: Partial<SelectionToolValues>): void {
    this.set({ selectionValues: { ...this.state.selectionValues, ...patch } });
  }

  setSelection(selection: string[]): void {
    this.set({ selection });
  }

  /** Selects a relation or dimension item; with `add` it toggles it in the selection. */
  selectItem(item: string, add: boolean): void {
    const s = this.state.selection;
    this.set({ selection: add ? (s.includes(item) ? s.filter((x) => x !== item) : [...s, item]) : [item] });
  }

  // ---- pointer input

  private snapSample(sample: PointerSample): Snapped {
    const t = this.state.tool;
    const last = t.clicks[t.clicks.length - 1];
    const reference = kAligningTools.has(t.tool) && last ? last.at : null;
    return snapPoint(sample.at, sample.tol, this.state.content.entities, this.state.gridSnap ? sample.grid : null, reference);
  }

  private clickOptions(sample: PointerSample) {
    return { construction: this.state.construction, closeTol: sample.tol, text: this.state.opts.text, rho: this.state.opts.conicRho };
  }

  private async click(sample: PointerSample): Promise<void> {
    const snapped = this.snapSample(sample);
    const before = this.state.tool;
    const result = clickTool(before, snapped, this.state.content, this.clickOptions(sample));
    this.set({ tool: result.state, snapped, cursor: snapped.at, hint: result.hint ? { text: result.hint, tone: "info" } : null });
    const ok = await this.addGeometry(result.entities ?? [], result.constraints ?? []);
    // A refused shape leaves nothing for a chained tool to continue from.
    if (!ok) this.set({ tool: freshTool(before.tool) });
  }

  /** A primary press in the viewport; the sketch always claims it. */
  pointerDown(sample: PointerSample): boolean {
    if (this.state.editingDim !== null) this.set({ editingDim: null });
    const tool = this.state.tool.tool;
    const hit = hitTest(sample.at, sample.tol, this.state.content.entities);
    this.press = { at: sample.at, tol: sample.tol, hadClicks: this.state.tool.clicks.length > 0, hit, moved: false, before: null };
    if (isDrawingTool(tool)) {
      void this.enqueue(() => this.click(sample));
    } else if (tool === "select") {
      this.selectPress(hit, sample.shift);
    } else if (tool === "dimension") {
      void this.enqueue(() => this.dimensionPress(sample, hit));
    } else if (isModifyTool(tool)) {
      this.modifyPress(tool, sample, hit);
    }
    return true;
  }

  pointerMove(sample: PointerSample): void {
    const tool = this.state.tool.tool;
    const press = this.press;
    if (press && dist(sample.at, press.at) > press.tol / 2) press.moved = true;
    if (isDrawingTool(tool)) {
      const snapped = this.snapSample(sample);
      this.set({ snapped, cursor: snapped.at });
      return;
    }
    const hover = hitTest(sample.at, sample.tol, this.state.content.entities);
    this.set({ hover, cursor: sample.at });
    if (!press) return;
    if (tool === "select" && press.hit && press.moved) this.dragTo(sample.at, press);
    if (tool === "trim" && this.state.trimPath) {
      const path = this.state.trimPath;
      const from = path[path.length - 1]!;
      this.set({ trimPath: [...path, sample.at] });
      for (const crossing of crossings(this.state.content.entities, from, sample.at)) {
        if (!this.trimRecords.some((r) => r.entity === crossing.entity)) this.trimRecords.push(crossing);
      }
      if (hover?.kind === "entity" && !this.trimRecords.some((r) => r.entity === hover.id)) {
        this.trimRecords.push({ entity: hover.id, at: sample.at });
      }
    }
  }

  /** The pointer left the viewport: no cursor, no hover. */
  pointerLeave(): void {
    this.set({ cursor: null, hover: null, snapped: null });
  }

  /** Enter: finishes a spline, or with the offset tool and "Both" offsets the selection to both sides. */
  enter(): Promise<void> {
    const t = this.state.tool;
    if (t.tool === "offset" && this.state.opts.offsetBoth) return this.selectionEdit("offset_both");
    return this.finishSpline();
  }

  pointerUp(sample: PointerSample): Promise<void> {
    const press = this.press;
    this.press = null;
    if (!press) return Promise.resolve();
    const tool = this.state.tool.tool;
    if (isDrawingTool(tool)) {
      if (press.moved && !press.hadClicks && kTwoClickTools.has(tool)) {
        return this.enqueue(async () => {
          if (this.state.tool.tool === tool && this.state.tool.clicks.length === 1) await this.click(sample);
        });
      }
      return this.idle();
    }
    if (tool === "select" && this.state.dragging) return this.endDrag(press);
    if (tool === "trim" && this.state.trimPath) {
      const records = this.trimRecords.map((r) => ({ edit: "trim", entity: r.entity, at: r.at }));
      this.trimRecords = [];
      this.set({ trimPath: null });
      if (records.length === 0) {
        this.hint("Click an entity, or drag across entities, to trim", "info");
        return Promise.resolve();
      }
      return this.runEdits(records);
    }
    return this.idle();
  }

  /** The pointer was lost (capture ended): a running drag is undone. */
  cancelPointer(): Promise<void> {
    const press = this.press;
    this.press = null;
    this.trimRecords = [];
    if (this.state.trimPath) this.set({ trimPath: null });
    if (!this.state.dragging || !press?.before) return Promise.resolve();
    this.dragWaiting = null;
    this.dragGeneration++;
    const before = press.before;
    return this.enqueue(async () => {
      this.set({ content: before, dragging: false });
      try {
        this.acceptSolved(before, await this.solve(before));
      } catch (e) {
        this.hint(message(e), "error");
      }
    });
  }

  private selectPress(hit: Hit, modifier: boolean): void {
    const s = this.state.selection;
    if (!hit) {
      if (!modifier) this.set({ selection: [] });
      return;
    }
    const item = hit.kind === "point" ? hit.ref : hit.id;
    if (modifier) this.set({ selection: s.includes(item) ? s.filter((x) => x !== item) : [...s, item] });
    else if (!s.includes(item)) this.set({ selection: [item] });
  }

  private dragTo(at: P2, press: PressInfo): void {
    const hit = press.hit!;
    if (!this.state.dragging) {
      press.before = this.state.content;
      this.dragGeneration++;
      this.set({ dragging: true });
    }
    const request: DragRequest =
      hit.kind === "point" ? { entityId: hit.ref, point: at } : { entityId: hit.id, point: at, grab: press.at };
    this.dragWaiting = request;
    this.pumpDrag();
  }

  private pumpDrag(): void {
    if (this.dragInFlight || !this.dragWaiting) return;
    const request = this.dragWaiting;
    this.dragWaiting = null;
    this.dragInFlight = true;
    const generation = this.dragGeneration;
    const content = this.state.content;
    this.solve(content, request)
      .then(
        (answer) => {
          if (generation !== this.dragGeneration || !this.state.dragging || !answer.report.solved || !answer.entities) return;
          this.set({ content: { ...this.state.content, entities: answer.entities }, report: answer.report, regions: answer.regions, openSegments: answer.openSegments, innerSegments: answer.innerSegments, outlines: answer.outlines });
        },
        () => undefined,
      )
      .finally(() => {
        this.dragInFlight = false;
        this.pumpDrag();
      });
  }

  private async endDrag(press: PressInfo): Promise<void> {
    for (let i = 0; i < kDraggedPolls && (this.dragInFlight || this.dragWaiting); i++) {
      await new Promise((r) => setTimeout(r, kDraggedPollMs));
    }
    this.dragGeneration++;
    this.dragWaiting = null;
    const before = press.before ?? this.state.content;
    const dragged = this.state.content;
    this.set({ dragging: false });
    if (JSON.stringify(before.entities) === JSON.stringify(dragged.entities)) return;
    return this.enqueue(async () => {
      await this.commitChange({ content: dragged, record: before });
    });
  }

  // ---- smart dimension

  private async dimensionPress(sample: PointerSample, hit: Hit): Promise<void> {
    const t = this.state.tool;
    const entities = this.state.content.entities;
    if (hit) {
      const item = hit.kind === "point" ? hit.ref : hit.id;
      if (t.picks.includes(item)) return;
      let picks = t.picks.length === 2 ? [item] : [...t.picks, item];
      let hint: Hint | null = null;
      if (picks.length === 2 && !inferDimension(picks, sample.at, entities)) {
        hint = { text: "These two items cannot be dimensioned together", tone: "info" };
        picks = [item];
      }
      this.set({ tool: { ...t, picks }, selection: picks, hint });
      return;
    }
    if (t.picks.length === 0) {
      this.hint("Pick a line, circle, arc or two points to dimension");
      return;
    }
    const dim = inferDimension(t.picks, sample.at, entities);
    const value = dim ? roundedMeasure(dim, entities) : null;
    this.set({ tool: { ...t, picks: [] }, selection: [] });
    if (!dim || value === null) {
      this.hint("Pick a line, circle, arc or two points");
      return;
    }
    const c = this.state.content;
    const id = new IdAllocator({ entities: [], constraints: c.constraints, dimensions: c.dimensions }).next("d");
    const d: SketchItem = { id, type: dim.type, refs: dim.refs, value, label: [sample.at[0], sample.at[1]] };
    const ok = await this.commitChange({ content: { ...c, dimensions: [...c.dimensions, d] }, added: [id] });
    const stored = this.state.content.dimensions.find((x) => x.id === id);
    if (ok && stored && stored.reference !== true) this.set({ editingDim: id, selection: [] });
  }

  /** Sets a dimension's value (a number or an expression text); false, with a hint, when refused. */
  setDimensionValue(id: string, value: number | string): Promise<boolean> {
    return this.enqueue(async () => {
      const c = this.state.content;
      if (!c.dimensions.some((d) => d.id === id)) return false;
      const ok = await this.commitChange({
        content: { ...c, dimensions: c.dimensions.map((d) => (d.id === id ? { ...d, value } : d)) },
        strict: true,
      });
      if (ok && this.state.editingDim === id) this.set({ editingDim: null });
      return ok;
    });
  }

  /** The inline editor's Enter: empty text is refused, a plain number becomes a number. */
  async applyDimensionText(id: string, text: string): Promise<string | null> {
    const trimmed = text.trim();
    if (trimmed === "") return "Enter a value or expression";
    const ok = await this.setDimensionValue(id, parseValueText(trimmed));
    return ok ? null : (this.state.hint?.text ?? "Cannot apply this value");
  }

  setDriven(id: string, driven: boolean): Promise<boolean> {
    return this.enqueue(async () => {
      const c = this.state.content;
      const dimensions = c.dimensions.map((d) => {
        if (d.id !== id) return d;
        if (driven) return { ...d, reference: true };
        const { reference: _dropped, ...rest } = d;
        return rest as SketchItem;
      });
      return this.commitChange({ content: { ...c, dimensions }, added: driven ? [] : [id] });
    });
  }

  /** Moving a label changes only its position: no solve. */
  moveLabel(id: string, at: P2): void {
    const c = this.state.content;
    this.set({ content: { ...c, dimensions: c.dimensions.map((d) => (d.id === id ? { ...d, label: [at[0], at[1]] } : d)) }, dirty: true });
  }

  openDimensionEditor(id: string | null): void {
    this.set({ editingDim: id });
  }

  // ---- relations, deleting, construction

  relationsOffered(): Array<{ type: string; refs: string[] }> {
    return this.state.tool.tool === "select" ? relationsForSelection(this.state.selection, this.state.content.entities) : [];
  }

  addRelation(type: string, refs: string[]): Promise<boolean> {
    return this.enqueue(async () => {
      if (type === "tangent" || type === "curvature") {
        for (const handle of this.splineHandlesFor(refs)) {
          const c = this.state.content;
          const entities = c.entities.map((e) => (e.id === handle.id ? { ...e, [handle.member]: handle.vector } : e));
          if (!(await this.commitChange({ content: { ...c, entities } }))) return false;
        }
      }
      const c = this.state.content;
      const id = new IdAllocator(c).next("k");
      const ok = await this.commitChange({
        content: { ...c, constraints: [...c.constraints, { id, type, refs }] },
        added: [id],
        strict: true,
        success: `${relationLabel(type)} added`,
      });
      if (ok) this.set({ selection: [] });
      return ok;
    });
  }

  /** Tangent handles an open fitted spline needs at the end that meets the other item. */
  private splineHandlesFor(refs: string[]): Array<{ id: string; member: "startTangent" | "endTangent"; vector: P2 }> {
    const entities = this.state.content.entities;
    const byId = (ref: string) => entities.find((e) => e.id === ref);
    const out: Array<{ id: string; member: "startTangent" | "endTangent"; vector: P2 }> = [];
    refs.forEach((ref, i) => {
      const s = byId(ref);
      if (!s || s.type !== "spline" || s.closed === true || (s.kind ?? "fit") !== "fit") return;
      const points = (Array.isArray(s.points) ? s.points : []).map(pt);
      if (points.length < 2) return;
      const other = byId(refs[1 - i] ?? "");
      const ends =
        other && ["line", "arc", "spline"].includes(other.type)
          ? keyPoints(other).filter((k) => !k.center && /\.(start|end)$/.test(k.ref)).map((k) => k.at)
          : [];
      let end: "start" | "end" = "start";
      if (ends.length > 0) {
        const near = (p: P2) => Math.min(...ends.map((q) => dist(p, q)));
        end = near(points[points.length - 1]!) < near(points[0]!) ? "end" : "start";
      }
      const member = end === "start" ? "startTangent" : "endTangent";
      if (s[member] !== undefined && s[member] !== null) return;
      out.push({ id: s.id, member, vector: splineEndHandle({ points }, end) });
    });
    return out;
  }

  deleteSelection(): Promise<boolean> {
    return this.enqueue(async () => {
      const sel = this.state.selection;
      const gone = new Set(sel.filter(isPlainItem));
      const constraintIds = new Set(sel.filter((s) => s.startsWith("k:")).map((s) => s.slice(2)));
      const dimensionIds = new Set(sel.filter((s) => s.startsWith("d:")).map((s) => s.slice(2)));
      if (gone.size + constraintIds.size + dimensionIds.size === 0) return false;
      const touches = (item: SketchItem) => item.refs.some((r) => gone.has(entityOfRef(r)));
      const c = this.state.content;
      const content: Content = {
        entities: c.entities.filter((e) => !gone.has(e.id)),
        constraints: c.constraints.filter((k) => !touches(k) && !constraintIds.has(k.id)),
        dimensions: c.dimensions.filter((d) => !touches(d) && !dimensionIds.has(d.id)),
      };
      const ok = await this.commitChange({ content });
      if (ok) this.set({ selection: [] });
      return ok;
    });
  }

  deleteRelation(id: string): Promise<boolean> {
    return this.deleteItem("constraints", id, `k:${id}`);
  }

  deleteDimension(id: string): Promise<boolean> {
    return this.deleteItem("dimensions", id, `d:${id}`);
  }

  private deleteItem(list: "constraints" | "dimensions", id: string, item: string): Promise<boolean> {
    return this.enqueue(async () => {
      const c = this.state.content;
      const ok = await this.commitChange({ content: { ...c, [list]: c[list].filter((x) => x.id !== id) } });
      if (ok) this.set({ selection: this.state.selection.filter((s) => s !== item), editingDim: this.state.editingDim === id ? null : this.state.editingDim });
      return ok;
    });
  }

  /** With selected entities and the select tool: flips their construction flag; else the construction mode. */
  toggleConstruction(): Promise<void> {
    const ids = new Set(this.state.selection.filter(isPlainItem));
    const chosen = this.state.content.entities.filter((e) => ids.has(e.id));
    if (this.state.tool.tool !== "select" || chosen.length === 0) {
      this.set({ construction: !this.state.construction });
      return Promise.resolve();
    }
    return this.enqueue(async () => {
      const c = this.state.content;
      const all = c.entities.filter((e) => ids.has(e.id)).every((e) => e.construction === true);
      const entities = c.entities.map((e) => {
        if (!ids.has(e.id)) return e;
        if (!all) return { ...e, construction: true };
        const { construction: _flag, ...rest } = e;
        return rest as SketchEntity;
      });
      await this.commitChange({ content: { ...c, entities } });
    });
  }

  // ---- undo, escape

  undo(): Promise<void> {
    return this.step("past", "future");
  }

  redo(): Promise<void> {
    return this.step("future", "past");
  }

  private step(from: "past" | "future", to: "past" | "future"): Promise<void> {
    return this.enqueue(async () => {
      const list = this.state[from];
      const target = list[list.length - 1];
      if (!target) return;
      this.set({
        [from]: list.slice(0, -1),
        [to]: [...this.state[to], this.state.content].slice(-kMaxUndo),
        content: target,
        selection: [],
        editingDim: null,
        dirty: true,
      } as Partial<EditorState>);
      try {
        this.acceptSolved(target, await this.solve(target));
      } catch (e) {
        this.hint(message(e), "error");
      }
    });
  }

  /**
   * Whether leaving without saving may close the session now: a sketch without changes may; a changed one
   * asks first (the panel shows the question until it is answered).
   */
  mayLeave(): boolean {
    if (!this.state.dirty) return true;
    this.set({ leaving: true });
    return false;
  }

  /** The question about leaving a changed sketch was answered with "Keep editing". */
  keepEditing(): void {
    this.set({ leaving: false });
  }

  escape(): Promise<void> {
    if (this.state.leaving) {
      this.keepEditing();
      return Promise.resolve();
    }
    if (this.state.editingDim !== null) {
      this.set({ editingDim: null });
      return Promise.resolve();
    }
    const t = this.state.tool;
    if (t.tool === "select") {
      this.set({ selection: [] });
      return Promise.resolve();
    }
    if ((t.tool === "spline" || t.tool === "splineControl") && t.clicks.length >= 2) return this.finishSpline();
    const started = t.clicks.length > 0 || t.picks.length > 0;
    this.trimRecords = [];
    this.set({ tool: freshTool(started ? t.tool : "select"), hint: null, trimPath: null, snapped: null, ...(t.tool === "dimension" ? { selection: [] } : {}) });
    return Promise.resolve();
  }

  // ---- modify tools and selection tools (the shell's sketch edits)

  private modifyPress(tool: string, sample: PointerSample, hit: Hit): void {
    if (!this.state.canEdit) {
      this.hint(kEditNeedsDesktop, "warn");
      return;
    }
    const entityOfHit = hit ? (hit.kind === "point" ? entityOfRef(hit.ref) : hit.id) : null;
    const at: P2 = [sample.at[0], sample.at[1]];
    switch (tool) {
      case "trim":
        this.trimRecords = hit?.kind === "entity" ? [{ entity: hit.id, at }] : [];
        this.set({ trimPath: [at] });
        return;
      case "extend":
      case "split":
        if (!entityOfHit) {
          this.hint(tool === "extend" ? "Click the line or arc near the end to extend" : "Click the entity where it should be split");
          return;
        }
        void this.runEdits([{ edit: tool, entity: entityOfHit, at }]);
        return;
      case "fillet":
      case "chamfer": {
        if (hit?.kind !== "point" || !/\.(start|end)$/.test(hit.ref)) {
          this.hint("Click the corner point where two lines or arcs meet");
          return;
        }
        const o = this.state.opts;
        void this.runEdits([
          tool === "fillet"
            ? { edit: "fillet", corner: hit.ref, radius: o.filletRadius, dimension: true }
            : { edit: "chamfer", corner: hit.ref, distance: o.chamferDistance },
        ]);
        return;
      }
      case "offset": {
        if (entityOfHit) {
          const chain = offsetChain(this.state.content.entities, entityOfHit);
          const s = this.state.selection;
          const allIn = chain.every((id) => s.includes(id));
          this.set({
            selection: allIn ? s.filter((x) => !chain.includes(x)) : [...s, ...chain.filter((id) => !s.includes(id))],
            hint: { text: 'Click on the side to offset to (or press Enter for both sides with "Both")', tone: "info" },
          });
          return;
        }
        const entities = this.state.selection.filter(isPlainItem);
        if (entities.length === 0) {
          this.hint("Click the entities to offset, then the side");
          return;
        }
        void this.runEdits([{ edit: "offset", entities, distance: this.state.opts.offsetDistance, side: at }]);
        return;
      }
      case "project":
        if (!sample.modelEdge) {
          this.hint("Click an edge of the model to project it into the sketch");
          return;
        }
        void this.runEdits([{ edit: "project", edges: [sample.modelEdge], construction: this.state.construction }], "Edge projected");
        return;
    }
  }

  /** Sends edit records to the shell; the answer replaces the working copy like a commit. */
  runEdits(edits: Array<Record<string, unknown>>, success?: string): Promise<void> {
    const edit = this.options.services.edit;
    if (!edit || !this.state.canEdit) {
      this.hint(kEditNeedsDesktop, "warn");
      return Promise.resolve();
    }
    return this.enqueue(async () => {
      let answer;
      try {
        answer = readEditAnswer(await edit(this.sketchRecord(), edits));
      } catch (e) {
        this.hint(message(e), "error");
        return;
      }
      const record = this.state.content;
      const ids = new IdAllocator({ entities: answer.entities ?? [], constraints: [], dimensions: [] }, [
        ...(answer.constraints ?? []).map((k) => k.id),
        ...(answer.dimensions ?? []).map((d) => d.id),
      ]);
      const named = (list: SketchItem[] | null, prefix: string) =>
        (list ?? []).map((x) => (typeof x.id === "string" && x.id !== "" ? x : { ...x, id: ids.next(prefix) }));
      const content: Content = {
        entities: answer.entities ?? record.entities,
        constraints: answer.constraints ? named(answer.constraints, "k") : record.constraints,
        dimensions: answer.dimensions ? named(answer.dimensions, "d") : record.dimensions,
      };
      this.acceptSolved(content, answer);
      const notes = answer.notes.join("; ");
      this.set({
        past: [...this.state.past, record].slice(-kMaxUndo),
        future: [],
        dirty: true,
        selection: answer.created,
        hint: notes !== "" ? { text: notes, tone: "info" } : success ? { text: success, tone: "info" } : null,
      });
    });
  }

  /** The records of the selection tools, built from the selection and the kept values. */
  selectionEdit(kind: "mirror" | "explode" | "linear_pattern" | "circular_pattern" | "move" | "rotate" | "scale" | "offset_both"): Promise<void> {
    const c = this.state.content;
    const selected = this.state.selection.map((id) => c.entities.find((e) => e.id === id)).filter((e): e is SketchEntity => e !== undefined);
    const ids = selected.map((e) => e.id);
    const v = this.state.selectionValues;
    const center = (): P2 => {
      const pts = selected.flatMap((e) => keyPoints(e).map((k) => k.at));
      if (pts.length === 0) return [0, 0];
      return [pts.reduce((s, p) => s + p[0], 0) / pts.length, pts.reduce((s, p) => s + p[1], 0) / pts.length];
    };
    switch (kind) {
      case "mirror": {
        const axisLine = selected.find((e) => e.type === "line" && e.construction === true);
        const axis = axisLine ? axisLine.id : "y_axis";
        const rest = ids.filter((id) => id !== axis);
        if (rest.length === 0) return Promise.resolve();
        return this.runEdits([{ edit: "mirror", entities: rest, axis }]);
      }
      case "explode": {
        const records = selected.filter((e) => ["slot", "arc_slot", "text"].includes(e.type)).map((e) => ({ edit: "explode", entity: e.id }));
        return records.length ? this.runEdits(records) : Promise.resolve();
      }
      case "linear_pattern": {
        const a = (v.direction * Math.PI) / 180;
        return this.runEdits([{ edit: "linear_pattern", entities: ids, count: v.linearCount, spacing: v.spacing, direction: [Math.cos(a), Math.sin(a)] }]);
      }
      case "circular_pattern":
        return this.runEdits([{ edit: "circular_pattern", entities: ids, center: [0, 0], count: v.circularCount }]);
      case "move":
        return this.runEdits([{ edit: "move", entities: ids, by: [v.dx, v.dy], copy: v.copy }]);
      case "rotate":
        return this.runEdits([{ edit: "rotate", entities: ids, center: center(), angle: v.rotate, copy: v.copy }]);
      case "scale":
        return this.runEdits([{ edit: "scale", entities: ids, center: center(), factor: v.scale, copy: v.copy }]);
      case "offset_both":
        if (ids.length === 0) return Promise.resolve();
        return this.runEdits([{ edit: "offset", entities: ids, distance: this.state.opts.offsetDistance, both: true }]);
    }
  }

  // ---- plane

  /** A base plane chosen in the panel (keeping a given offset), with its computed frame. */
  setPlane(plane: unknown, frame: PlaneFrame | null): void {
    this.set({ plane, ...(frame ? { frame } : {}), dirty: true });
    if (frame) this.frameKnown(frame);
  }

  // ---- commit of the session

  /** The feature written back; null when nothing is drawn. */
  buildFeature(name?: string): Record<string, unknown> | null {
    const s = this.state;
    const c = s.content;
    if (s.profiles.length === 0 && c.entities.length === 0 && c.constraints.length === 0 && c.dimensions.length === 0) return null;
    return {
      type: "sketch",
      plane: s.plane,
      ...(name ? { name } : {}),
      ...(s.profiles.length ? { profiles: s.profiles } : {}),
      ...(c.entities.length ? { entities: c.entities.map(roundEntity) } : {}),
      ...(c.constraints.length ? { constraints: c.constraints } : {}),
      ...(c.dimensions.length ? { dimensions: c.dimensions } : {}),
    };
  }

  /** The operation list of the commit; null when nothing is drawn. */
  commitOperations(after?: string | null, name?: string): Array<Record<string, unknown>> | null {
    const feature = this.buildFeature(name);
    if (!feature) return null;
    if (this.featureId !== undefined) {
      const list = (k: string) => (Array.isArray(feature[k]) ? feature[k] : null);
      return [
        {
          op: "update_feature",
          id: this.featureId,
          patch: { plane: feature.plane, profiles: list("profiles"), entities: list("entities"), constraints: list("constraints"), dimensions: list("dimensions") },
        },
      ];
    }
    return [{ op: "add_feature", feature, ...(after ? { after } : {}) }];
  }

  /** Applies the sketch to the part; the answer is the new part state, or null when nothing was sent or it failed. */
  commit(after?: string | null, name?: string): Promise<unknown | null> {
    return this.enqueue(async () => {
      const ops = this.commitOperations(after, name);
      if (!ops) {
        this.set({ notice: kNothingDrawn });
        return null;
      }
      this.set({ committing: true, commitError: null, notice: null });
      try {
        const result = await this.options.services.apply(ops);
        this.set({ committing: false });
        return result ?? {};
      } catch (e) {
        const text = message(e);
        this.set({ committing: false, commitError: text && text !== "undefined" ? text : "The sketch was rejected" });
        return null;
      }
    });
  }
}

/** Entities crossed by the segment from a to b, each once, with the crossing point, in the order along the segment. */
export function crossings(entities: readonly SketchEntity[], a: P2, b: P2): Array<{ entity: string; at: P2 }> {
  const out: Array<{ entity: string; at: P2; t: number }> = [];
  const d: P2 = [b[0] - a[0], b[1] - a[1]];
  for (const e of entities) {
    if (e.type === "point") continue;
    let best: { t: number; at: P2 } | null = null;
    for (const line of entityPolylines(e)) {
      for (let i = 1; i < line.length; i++) {
        const p = line[i - 1]!;
        const q = line[i]!;
        const r: P2 = [q[0] - p[0], q[1] - p[1]];
        const den = d[0] * r[1] - d[1] * r[0];
        if (Math.abs(den) < 1e-15) continue;
        const t = ((p[0] - a[0]) * r[1] - (p[1] - a[1]) * r[0]) / den;
        const u = ((p[0] - a[0]) * d[1] - (p[1] - a[1]) * d[0]) / den;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && (!best || t < best.t)) best = { t, at: [a[0] + d[0] * t, a[1] + d[1] * t] };
      }
    }
    if (best) out.push({ entity: e.id, at: best.at, t: best.t });
  }
  return out.sort((x, y) => x.t - y.t).map(({ entity, at }) => ({ entity, at }));
}

/** The entity and every non-construction entity joined to it end to end (within 1e-6). */
export function offsetChain(entities: readonly SketchEntity[], id: string): string[] {
  const start = entities.find((e) => e.id === id);
  if (!start) return [];
  if (start.construction === true) return [id];
  const chainable = (e: SketchEntity) =>
    e.construction !== true &&
    (["line", "arc", "elliptical_arc", "conic"].includes(e.type) || (e.type === "spline" && e.closed !== true));
  const ends = (e: SketchEntity): P2[] => {
    if (e.type === "spline") {
      const points = (Array.isArray(e.points) ? e.points : []).map(pt);
      return points.length ? [points[0]!, points[points.length - 1]!] : [];
    }
    return [pt(e.start), pt(e.end)];
  };
  const chain = [id];
  if (!chainable(start)) return chain;
  const open = [start];
  while (open.length) {
    const e = open.pop()!;
    for (const other of entities) {
      if (chain.includes(other.id) || !chainable(other)) continue;
      if (ends(e).some((p) => ends(other).some((q) => dist(p, q) <= 1e-6))) {
        chain.push(other.id);
        open.push(other);
      }
    }
  }
  return chain;
}

export const formatMeasured = (v: number | null) => (v === null ? "?" : String(round3(v)));
