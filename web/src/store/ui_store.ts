// The one store of the page's state. Every action replaces the members it
// changes (never mutates them) and notifies subscribers once, so a selector
// that compares values re-renders only what changed.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ModelSummary } from "../bridge/model_source";
import { splitBodyKey } from "./body_keys";
import { defaultAnalysis, defaultPreferences, kDefaultNavPreset, type AnalysisSettings, type NavPreset, type Preferences } from "./defaults";

export type EntityKind = "body" | "face" | "edge" | "vertex";
export interface EntityRef {
  bodyId: string;
  kind: EntityKind;
  id?: number;
}

export type ToastKind = "info" | "success" | "warning" | "error";
export interface Toast {
  id: number;
  kind: ToastKind;
  title: string;
  message?: string;
  details?: string[];
  timeoutMs?: number;
  action?: { label: string; run: () => void };
}

export type DisplayMode = "shaded-edges" | "shaded" | "wireframe" | "hidden-lines" | "zebra" | "curvature";
export interface ViewSettings {
  displayMode: DisplayMode;
  projection: "ortho" | "persp";
  navPreset: NavPreset;
}

export interface StatusLine {
  state: "idle" | "loading" | "ready" | "error";
  message: string;
  kernelMs: number | null;
  clientMs: number | null;
}

export interface SectionState {
  enabled: boolean;
  source: string;
  normal: [number, number, number];
  offset: number;
  flip: boolean;
}

export interface FeatureEditorRequest {
  modelId: string;
  type: string;
  featureId?: string | null;
  after?: string | null;
  then?: unknown;
  form?: unknown;
  initial?: Record<string, unknown> | null;
}

export interface SketchSession {
  modelId: string;
  featureId?: string | null;
  after?: string | null;
  then?: unknown;
  plane?: unknown;
  /** The planar face a new sketch starts on: its body, picked point and normal. */
  face?: { modelId: string; bodyId: string; point: [number, number, number]; normal: [number, number, number] } | null;
}

/**
 * A question about leaving the open sketch while it holds changes that are not confirmed: the sketch editor
 * asks it and calls `resolve` with true once the sketch is left (confirmed or its changes discarded), false when
 * the user stays in it. `closing` is set while a quit, an update or a close of its part waits for the answer.
 */
export interface SketchLeaveRequest {
  modelId: string;
  closing: boolean;
  resolve(left: boolean): void;
}

export interface PartState {
  document: { features?: Array<Record<string, unknown>>; rollback?: string | null } & Record<string, unknown>;
  report?: unknown;
}

export interface UiState {
  models: ModelSummary[];
  activeModelId: string | null;
  selection: EntityRef[];
  hover: EntityRef | null;
  view: ViewSettings;
  status: StatusLine;
  /** The document that was active when the status message was set: a message of another one goes on a switch. */
  statusModelId: string | null;
  stats: { bodies: number; triangles: number; faces: number; edges: number };
  hiddenBodies: Record<string, true>;
  sketchVisibility: Record<string, boolean>;
  sketchHint: unknown;
  collapsed: Record<string, true>;
  bodyColors: Record<string, string>;
  shownMeshes: Record<string, string>;
  designChecks: Record<string, unknown>;
  analysis: AnalysisSettings;
  surfaceReports: Record<string, unknown>;
  curvatureError: string | null;
  referenceEdit: ({ modelId: string } & Record<string, unknown>) | null;
  renderMode: unknown;
  selectionFilter: "any" | "face" | "edge" | "vertex" | "body";
  toasts: Toast[];
  touchMode: boolean;
  touchModeManual: boolean;
  parts: Record<string, PartState>;
  selectedFeatureId: string | null;
  renameFeatureId: string | null;
  deleteFeatureId: string | null;
  featureEditor: FeatureEditorRequest | null;
  /** The open feature editors of the documents not active now, by model id: each comes back with its document. */
  keptFeatureEditors: Record<string, FeatureEditorRequest>;
  sketchSession: SketchSession | null;
  /** The open sketch of a part that is not the active document: it comes back, changes and all, with its part. */
  keptSketch: SketchSession | null;
  /** Whether the open sketch (shown or kept) holds changes that are not confirmed: unsaved work of its part. */
  sketchChanged: boolean;
  sketchLeave: SketchLeaveRequest | null;
  externalEdit: ({ modelId: string } & Record<string, unknown>) | null;
  prefs: Preferences;
  section: SectionState;
  drawings: Record<string, unknown>;
  drawingSelection: unknown;
  drawingTool: { kind: string } & Record<string, unknown>;
  drawingSheet: Record<string, string>;
  assemblies: Record<string, unknown>;
  selectedComponentId: string | null;
  mateEditor: ({ modelId: string } & Record<string, unknown>) | null;
  /** Internal: the id the next toast gets. */
  nextToastId: number;
}

type Setter<K extends keyof UiState> = (value: UiState[K]) => void;

export interface UiActions {
  addModel(summary: ModelSummary): void;
  updateModel(summary: ModelSummary): void;
  removeModel(modelId: string): void;
  setActiveModel: Setter<"activeModelId">;
  setSelection: Setter<"selection">;
  setHover: Setter<"hover">;
  setStats: Setter<"stats">;
  setSketchHint: Setter<"sketchHint">;
  setSelectionFilter: Setter<"selectionFilter">;
  setCurvatureError: Setter<"curvatureError">;
  setReferenceEdit: Setter<"referenceEdit">;
  setRenderMode: Setter<"renderMode">;
  setSelectedFeature: Setter<"selectedFeatureId">;
  requestRename: Setter<"renameFeatureId">;
  requestDelete: Setter<"deleteFeatureId">;
  setExternalEdit: Setter<"externalEdit">;
  setDrawingSelection: Setter<"drawingSelection">;
  setDrawingTool: Setter<"drawingTool">;
  setSelectedComponent: Setter<"selectedComponentId">;
  closeFeatureEditor(): void;
  /** Closes the open sketch, its changes and all (the caller asked, or nothing was changed). */
  closeSketch(): void;
  setSketchChanged(changed: boolean): void;
  /** Asks about leaving the open sketch of `modelId` (any part without one); the request waits in `sketchLeave`. */
  askLeaveSketch(request: SketchLeaveRequest): void;
  /** Ends the question about leaving the sketch: true once the sketch is left, false to stay in it. */
  answerSketchLeave(left: boolean): void;
  closeMateEditor(): void;
  setView(patch: Partial<ViewSettings>): void;
  /**
   * Sets the status line. `about` names the document the message concerns: the line speaks of the active
   * document, so a message about another one (an assistant's rebuild of a model in the background) leaves it.
   */
  setStatus(patch: Partial<StatusLine>, about?: string): void;
  setPrefs(patch: Partial<Preferences>): void;
  setSection(patch: Partial<SectionState>): void;
  setAnalysis(patch: Partial<{ [K in keyof AnalysisSettings]: Partial<AnalysisSettings[K]> | AnalysisSettings[K] }>): void;
  setBodyHidden(key: string, hidden: boolean): void;
  setSketchVisible(key: string, value: boolean | null): void;
  toggleCollapsed(key: string): void;
  setBodyColor(key: string, colour: string): void;
  setShownMesh(key: string, meshPath: string | null): void;
  setShownMeshes(pairs: Array<[string, string | null]>): void;
  setDesignCheck(modelId: string, report: unknown): void;
  setSurfaceReport(modelId: string, report: unknown): void;
  setTouchMode(value: boolean, manual?: boolean): void;
  pushToast(toast: Omit<Toast, "id">): number;
  dismissToast(id: number): void;
  setPart(modelId: string, state: PartState): void;
  setDrawing(modelId: string, state: unknown): void;
  setAssembly(modelId: string, state: unknown): void;
  /**
   * Patches the saved state the shell's summary of a model says: whether its file holds what it shows, and
   * the file. The summary is the one record of it; a model not open is left alone.
   */
  setSavedState(modelId: string, state: { dirty: boolean; sourcePath?: string | null }): void;
  setDrawingSheet(modelId: string, sheetId: string): void;
  openFeatureEditor(request: FeatureEditorRequest): void;
  openSketch(session: SketchSession): void;
  openMateEditor(request: { modelId: string } & Record<string, unknown>): void;
}

export type UiStore = StoreApi<UiState & UiActions>;

export const kMaxToasts = 4;

export interface StoreOptions {
  view?: Partial<ViewSettings>;
  touchMode?: boolean;
  prefs?: Partial<Preferences>;
}

function without<V>(record: Record<string, V>, drop: (key: string) => boolean): Record<string, V> {
  const out: Record<string, V> = {};
  for (const [k, v] of Object.entries(record)) if (!drop(k)) out[k] = v;
  return out;
}

/**
 * A part's report as the store keeps it: its sketch records without their lists of under-constrained entities.
 * Nothing in the page reads those (the sketch editor takes its own from the solver's answers), and an imported
 * drawing's names every one of its entities: 20,000 circles kept about 1 MB of ids for as long as the part was open.
 * The caller's report is left as it came; one without such a list is kept as it is.
 */
function keptReport(report: unknown): unknown {
  const sketches = (report as { sketches?: unknown } | null | undefined)?.sketches;
  if (!sketches || typeof sketches !== "object") return report;
  const listed = (s: unknown): s is Record<string, unknown> => !!s && typeof s === "object" && "underConstrained" in s;
  const bare = (s: unknown) => {
    if (!listed(s)) return s;
    const { underConstrained: _dropped, ...rest } = s;
    return rest;
  };
  const records = Array.isArray(sketches) ? sketches : Object.values(sketches);
  if (!records.some(listed)) return report;
  const kept = Array.isArray(sketches) ? sketches.map(bare) : Object.fromEntries(Object.entries(sketches).map(([k, v]) => [k, bare(v)]));
  return { ...(report as object), sketches: kept };
}

function keptPart(state: PartState): PartState {
  const report = keptReport(state.report);
  return report === state.report ? state : { ...state, report };
}

function withKey<V>(record: Record<string, V>, key: string, value: V | null | undefined): Record<string, V> {
  if (value === null || value === undefined) return without(record, (k) => k === key);
  return { ...record, [key]: value };
}

export function initialUiState(options: StoreOptions = {}): UiState {
  return {
    models: [],
    activeModelId: null,
    selection: [],
    hover: null,
    view: { displayMode: "shaded-edges", projection: "ortho", navPreset: kDefaultNavPreset, ...options.view },
    status: { state: "idle", message: "Ready", kernelMs: null, clientMs: null },
    statusModelId: null,
    stats: { bodies: 0, triangles: 0, faces: 0, edges: 0 },
    hiddenBodies: {},
    sketchVisibility: {},
    sketchHint: null,
    collapsed: {},
    bodyColors: {},
    shownMeshes: {},
    designChecks: {},
    analysis: defaultAnalysis(),
    surfaceReports: {},
    curvatureError: null,
    referenceEdit: null,
    renderMode: null,
    selectionFilter: "any",
    toasts: [],
    touchMode: options.touchMode ?? false,
    touchModeManual: options.touchMode !== undefined,
    parts: {},
    selectedFeatureId: null,
    renameFeatureId: null,
    deleteFeatureId: null,
    featureEditor: null,
    keptFeatureEditors: {},
    sketchSession: null,
    keptSketch: null,
    sketchChanged: false,
    sketchLeave: null,
    externalEdit: null,
    prefs: { ...defaultPreferences(), ...options.prefs },
    section: { enabled: false, source: "z", normal: [0, 0, 1], offset: 0, flip: false },
    drawings: {},
    drawingSelection: null,
    drawingTool: { kind: "select" },
    drawingSheet: {},
    assemblies: {},
    selectedComponentId: null,
    mateEditor: null,
    nextToastId: 1,
  };
}

/** The rollback marker stands before the end when it is set, not "@start", and not the last feature. */
function rollbackBeforeEnd(part: PartState | undefined): string | null {
  const rollback = part?.document.rollback;
  if (typeof rollback !== "string" || rollback === "@start") return null;
  const features = part?.document.features ?? [];
  const at = features.findIndex((f) => f.id === rollback);
  return at >= 0 && at < features.length - 1 ? rollback : null;
}

function sketchHasEntities(part: PartState | undefined, featureId: string): { entities: boolean; profiles: boolean } {
  const feature = part?.document.features?.find((f) => f.id === featureId);
  const sketch = (feature?.sketch ?? feature) as Record<string, unknown> | undefined;
  const entities = Array.isArray(sketch?.entities) && (sketch.entities as unknown[]).length > 0;
  const profiles = Array.isArray(sketch?.profiles) && (sketch.profiles as unknown[]).length > 0;
  return { entities, profiles };
}

/**
 * What changes when another document becomes active: the selection, the hover and the selected feature
 * belong to the document left and go with it; its open feature editor is kept for it, and the new
 * document's own kept editor comes back. A status line that names the document left as the active one
 * names the new one (`models` are the documents open once the change is done).
 */
function activation(s: UiState, next: string | null, models: ModelSummary[] = s.models): Partial<UiState> {
  if (next === s.activeModelId) return { activeModelId: next };
  const shown = models.find((m) => m.modelId === next);
  // What the status line said of the document left (its load, its save, its rebuild time) is no word about
  // the one shown now; a flow still running keeps its message and sets the next itself, and a message set
  // with no document shown (the first "Ready") is about none.
  const stale = s.status.state !== "loading" && s.statusModelId !== null && s.statusModelId !== next;
  const status = stale
    ? { status: { state: "idle" as const, message: shown ? `Active: ${shown.name}` : "Ready", kernelMs: null, clientMs: null }, statusModelId: next }
    : {};
  const ofNext = (key: string) => next !== null && key.startsWith(`${next}/`);
  const kept = { ...s.keptFeatureEditors };
  let editor = s.featureEditor;
  if (editor && editor.modelId !== next) {
    kept[editor.modelId] = editor;
    editor = null;
  }
  if (next !== null && kept[next]) {
    editor = editor ?? kept[next]!;
    delete kept[next];
  }
  // The open sketch belongs to its part: it is kept, as it stands, while another document is shown, so that
  // its Confirm never writes into the part shown instead.
  const sketch = s.sketchSession ?? s.keptSketch;
  const sketchShown = sketch !== null && sketch.modelId === next;
  return {
    activeModelId: next,
    sketchSession: sketchShown ? sketch : null,
    keptSketch: sketchShown ? null : sketch,
    selection: s.selection.filter((e) => ofNext(e.bodyId)),
    hover: s.hover && ofNext(s.hover.bodyId) ? s.hover : null,
    selectedFeatureId: null,
    featureEditor: editor,
    keptFeatureEditors: kept,
    ...status,
  };
}

/**
 * What of `refs` the selection may hold: nothing of an open document other than the active one. A form or a
 * preview of the document left can finish after the switch and put its entities back; they would stand
 * under the inspector and the mass card of the one shown (keys of no open document are left as given).
 */
function ofActiveDocument(s: UiState, refs: EntityRef[]): EntityRef[] {
  const elsewhere = (e: EntityRef) => {
    const { modelId } = splitBodyKey(e.bodyId);
    return modelId !== s.activeModelId && s.models.some((m) => m.modelId === modelId);
  };
  return refs.some(elsewhere) ? refs.filter((e) => !elsewhere(e)) : refs;
}

export function createUiStore(options: StoreOptions = {}): UiStore {
  return createStore<UiState & UiActions>()((set, get) => {
    const one =
      <K extends keyof UiState>(key: K): Setter<K> =>
      (value) =>
        set({ [key]: value } as unknown as Partial<UiState>);
    // The open sketch's changes are unsaved work of its part: opening another editor over it asks first, and
    // goes on once the sketch is left (confirmed or its changes discarded); staying in the sketch opens nothing.
    const askFirst = (again: () => void): boolean => {
      const s = get();
      const open = s.sketchSession ?? s.keptSketch;
      if (!open || !s.sketchChanged) return false;
      s.askLeaveSketch({ modelId: open.modelId, closing: false, resolve: (left) => left && again() });
      return true;
    };
    // Opening the sketch that is open already (its own row double-clicked) keeps it as it stands.
    const sameSketch = (next: SketchSession): boolean => {
      const open = get().sketchSession;
      return !!open && !!next.featureId && open.modelId === next.modelId && open.featureId === next.featureId;
    };
    return {
      ...initialUiState(options),

      addModel: (summary) =>
        set((s) => {
          const models = [...s.models.filter((m) => m.modelId !== summary.modelId), summary];
          return { models, ...activation(s, summary.modelId, models) };
        }),
      updateModel: (summary) =>
        set((s) => {
          const at = s.models.findIndex((m) => m.modelId === summary.modelId);
          if (at >= 0) {
            const models = s.models.slice();
            models[at] = summary;
            return { models };
          }
          const models = [...s.models, summary];
          return { models, ...activation(s, s.activeModelId ?? summary.modelId, models) };
        }),
      removeModel: (modelId) => {
        // The open sketch goes with its part: a question still up about it is answered by that.
        const asked = get().sketchLeave?.modelId === modelId ? get().sketchLeave : null;
        set((s) => {
          const models = s.models.filter((m) => m.modelId !== modelId);
          const bodyPrefix = `${modelId}/`;
          const ofBody = (k: string) => k.startsWith(bodyPrefix);
          const mine = <T extends { modelId: string } | null>(v: T) => (v && v.modelId === modelId ? null : v);
          const left = {
            ...s,
            selection: s.selection.filter((e) => !ofBody(e.bodyId)),
            hover: s.hover && ofBody(s.hover.bodyId) ? null : s.hover,
            featureEditor: mine(s.featureEditor),
            keptFeatureEditors: without(s.keptFeatureEditors, (k) => k === modelId),
          };
          return {
            models,
            hiddenBodies: without(s.hiddenBodies, ofBody),
            bodyColors: without(s.bodyColors, ofBody),
            shownMeshes: without(s.shownMeshes, ofBody),
            sketchVisibility: without(s.sketchVisibility, (k) => k.startsWith(`${modelId}:`)),
            parts: without(s.parts, (k) => k === modelId),
            drawings: without(s.drawings, (k) => k === modelId),
            assemblies: without(s.assemblies, (k) => k === modelId),
            designChecks: without(s.designChecks, (k) => k === modelId),
            surfaceReports: without(s.surfaceReports, (k) => k === modelId),
            drawingSheet: without(s.drawingSheet, (k) => k === modelId),
            mateEditor: mine(s.mateEditor),
            referenceEdit: mine(s.referenceEdit),
            sketchSession: mine(s.sketchSession),
            keptSketch: mine(s.keptSketch),
            sketchChanged: mine(s.sketchSession ?? s.keptSketch) ? s.sketchChanged : false,
            externalEdit: mine(s.externalEdit),
            sketchHint:
              s.sketchHint && (s.sketchHint as { modelId?: string }).modelId === modelId ? null : s.sketchHint,
            selection: left.selection,
            hover: left.hover,
            featureEditor: left.featureEditor,
            keptFeatureEditors: left.keptFeatureEditors,
            ...(asked ? { sketchLeave: null } : {}),
            ...activation({ ...left, sketchSession: mine(s.sketchSession), keptSketch: mine(s.keptSketch) }, s.activeModelId === modelId ? (models[models.length - 1]?.modelId ?? null) : s.activeModelId, models),
          };
        });
        asked?.resolve(true);
      },

      setActiveModel: (modelId) => set((s) => activation(s, modelId)),
      setSelection: (selection) => set((s) => ({ selection: ofActiveDocument(s, selection) })),
      setHover: (hover) => set((s) => ({ hover: hover && ofActiveDocument(s, [hover]).length === 0 ? null : hover })),
      setStats: one("stats"),
      setSketchHint: one("sketchHint"),
      setSelectionFilter: one("selectionFilter"),
      setCurvatureError: one("curvatureError"),
      setReferenceEdit: one("referenceEdit"),
      setRenderMode: one("renderMode"),
      setSelectedFeature: one("selectedFeatureId"),
      requestRename: one("renameFeatureId"),
      requestDelete: one("deleteFeatureId"),
      setExternalEdit: one("externalEdit"),
      setDrawingSelection: one("drawingSelection"),
      setDrawingTool: one("drawingTool"),
      setSelectedComponent: one("selectedComponentId"),
      closeFeatureEditor: () => set({ featureEditor: null }),
      closeSketch: () => {
        // A question still up about the sketch is answered by its going: whoever waits may go on.
        const asked = get().sketchLeave;
        set({ sketchSession: null, keptSketch: null, sketchChanged: false, sketchLeave: null });
        asked?.resolve(true);
      },
      setSketchChanged: (changed) => set((s) => (s.sketchChanged === changed ? {} : { sketchChanged: changed })),
      askLeaveSketch: (request) => {
        const s = get();
        const open = s.sketchSession ?? s.keptSketch;
        if (!open || open.modelId !== request.modelId) {
          request.resolve(true);
          return;
        }
        if (!s.sketchChanged) {
          s.closeSketch();
          request.resolve(true);
          return;
        }
        // One question at a time: an older one still up is answered as staying, so its caller does not go on.
        const older = s.sketchLeave;
        set({ sketchLeave: request });
        older?.resolve(false);
      },
      answerSketchLeave: (left) => {
        const asked = get().sketchLeave;
        if (!asked) return;
        set({ sketchLeave: null });
        asked.resolve(left);
      },
      closeMateEditor: () => set({ mateEditor: null }),

      setView: (patch) => set((s) => ({ view: { ...s.view, ...patch } })),
      setStatus: (patch, about) =>
        set((s) =>
          about !== undefined && about !== s.activeModelId
            ? {}
            : { status: { ...s.status, ...patch }, ...(patch.message !== undefined ? { statusModelId: s.activeModelId } : {}) },
        ),
      setPrefs: (patch) => set((s) => ({ prefs: { ...s.prefs, ...patch } })),
      setSection: (patch) => set((s) => ({ section: { ...s.section, ...patch } })),
      setAnalysis: (patch) =>
        set((s) => {
          const a = s.analysis;
          return {
            analysis: {
              zebra: { ...a.zebra, ...patch.zebra },
              curvature: { ...a.curvature, ...patch.curvature },
              combs: { ...a.combs, ...patch.combs },
              spec: { ...a.spec, ...patch.spec },
              markers: patch.markers ?? a.markers,
            },
          };
        }),

      setBodyHidden: (key, hidden) => set((s) => ({ hiddenBodies: withKey(s.hiddenBodies, key, hidden ? true : null) })),
      setSketchVisible: (key, value) => set((s) => ({ sketchVisibility: withKey(s.sketchVisibility, key, value) })),
      toggleCollapsed: (key) =>
        set((s) => ({ collapsed: withKey(s.collapsed, key, s.collapsed[key] ? null : (true as const)) })),
      setBodyColor: (key, colour) => set((s) => ({ bodyColors: { ...s.bodyColors, [key]: colour } })),
      setShownMesh: (key, meshPath) => get().setShownMeshes([[key, meshPath]]),
      setShownMeshes: (pairs) => {
        const current = get().shownMeshes;
        let next = current;
        for (const [key, path] of pairs) {
          if (path === null ? !(key in next) : next[key] === path) continue;
          next = withKey(next, key, path);
        }
        if (next !== current) set({ shownMeshes: next });
      },
      setDesignCheck: (modelId, report) => set((s) => ({ designChecks: withKey(s.designChecks, modelId, report) })),
      setSurfaceReport: (modelId, report) =>
        set((s) => ({ surfaceReports: withKey(s.surfaceReports, modelId, report) })),
      setTouchMode: (value, manual = true) =>
        set((s) => (manual ? { touchMode: value, touchModeManual: true } : s.touchModeManual ? {} : { touchMode: value })),

      pushToast: (toast) => {
        const id = get().nextToastId;
        set((s) => ({ toasts: [...s.toasts, { ...toast, id }].slice(-kMaxToasts), nextToastId: id + 1 }));
        return id;
      },
      dismissToast: (id) => set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })),

      setPart: (modelId, state) => set((s) => ({ parts: { ...s.parts, [modelId]: keptPart(state) } })),
      setDrawing: (modelId, state) => set((s) => ({ drawings: { ...s.drawings, [modelId]: state } })),
      setAssembly: (modelId, state) => set((s) => ({ assemblies: { ...s.assemblies, [modelId]: state } })),
      setSavedState: (modelId, state) =>
        set((s) => {
          const at = s.models.findIndex((m) => m.modelId === modelId);
          const current = s.models[at];
          if (!current) return {};
          const sourcePath = state.sourcePath === undefined ? current.sourcePath : state.sourcePath;
          if (current.dirty === state.dirty && current.sourcePath === sourcePath) return {};
          const models = s.models.slice();
          models[at] = { ...current, dirty: state.dirty, sourcePath };
          return { models };
        }),
      setDrawingSheet: (modelId, sheetId) => set((s) => ({ drawingSheet: { ...s.drawingSheet, [modelId]: sheetId } })),

      openFeatureEditor: (request) => {
        const s = get();
        const part = s.parts[request.modelId];
        let req = request;
        const isNew = !request.featureId && !request.after;
        if (isNew) {
          const rollback = rollbackBeforeEnd(part);
          if (rollback) req = { ...req, after: rollback };
        }
        let sketch: SketchSession | null = null;
        if (req.type === "sketch" && req.form === undefined) {
          const existing = req.featureId ? sketchHasEntities(part, req.featureId) : null;
          if (!existing || existing.entities || !existing.profiles) {
            sketch = { modelId: req.modelId, featureId: req.featureId ?? null, after: req.after ?? null, then: req.then, plane: req.initial?.plane };
          }
        }
        if (sketch && sameSketch(sketch)) return;
        if (askFirst(() => get().openFeatureEditor(request))) return;
        if (sketch) {
          set({ sketchSession: sketch, keptSketch: null, sketchChanged: false, featureEditor: null, sketchHint: null });
          return;
        }
        set({ featureEditor: req, sketchSession: null, keptSketch: null, sketchChanged: false, sketchHint: req.type === "extrude" ? s.sketchHint : null });
      },
      openSketch: (session) => {
        if (sameSketch(session) || askFirst(() => get().openSketch(session))) return;
        set({ sketchSession: session, keptSketch: null, sketchChanged: false, featureEditor: null, sketchHint: null });
      },
      openMateEditor: (request) => {
        if (askFirst(() => get().openMateEditor(request))) return;
        set({ mateEditor: request, featureEditor: null, sketchSession: null, keptSketch: null, sketchChanged: false });
      },
    };
  });
}

/** Parts, assemblies and drawings are unsaved as their summary from the shell says; view-only models never are. */
export function isModelDirty(model: ModelSummary): boolean {
  if (model.kind !== "part" && model.kind !== "assembly" && model.kind !== "drawing") return false;
  return model.dirty === true;
}

/** The open sketch, shown or kept with its part. */
export function openSketchOf(state: Pick<UiState, "sketchSession" | "keptSketch">): SketchSession | null {
  return state.sketchSession ?? state.keptSketch;
}

/** Whether `modelId` has an open sketch with changes that are not confirmed: unsaved work of that part. */
export function hasChangedSketch(state: Pick<UiState, "sketchSession" | "keptSketch" | "sketchChanged">, modelId: string): boolean {
  return state.sketchChanged && openSketchOf(state)?.modelId === modelId;
}

/**
 * Leaves the open sketch of `modelId` before its part closes or the window quits: at once when it holds no
 * change, else after the leave question. True once it is left (or there was none), false when the user stays.
 */
export function leaveSketchOf(store: UiStore, modelId: string): Promise<boolean> {
  return new Promise((resolve) => store.getState().askLeaveSketch({ modelId, closing: true, resolve }));
}

/** Leaves whatever sketch is open, as a quit or an update needs. */
export function leaveAnySketch(store: UiStore): Promise<boolean> {
  const open = openSketchOf(store.getState());
  return open ? leaveSketchOf(store, open.modelId) : Promise.resolve(true);
}
