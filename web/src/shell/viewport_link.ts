// Joins the viewport to the store and the shell once it is ready: the open
// models are restored into it, store changes of view and visibility are
// forwarded both ways for the selection, and, for a source that cannot
// model (so no part controller runs), part changes from the shell reload the
// meshes that changed.
import { errorText } from "../bridge/errors";
import { hasCapability, type ModelChangedEvent, type ModelSource, type ModelSummary } from "../bridge/model_source";
import { BodyPalette, PartMeshLoader, firstLoad, removeModelBodies, viewStats, type MeshViewport } from "../viewport/mesh_loading";
import type { UiState, UiStore } from "../store/ui_store";
import { sketchLineArrays } from "../sketch/sketch_lines";
import type { ViewerEngine } from "../viewport/viewer_engine";
import { firstLoadModel, OpenFlow, type OpenDeps } from "../flows/open_flow";
import { RecentFiles } from "../flows/recent_files";

export interface ViewportLink {
  palette: BodyPalette;
  parts: PartMeshLoader;
  open: OpenFlow;
  /** Settles once the shell's open models are restored (or their restoring failed). */
  restored: Promise<void>;
  /** Switches the engine's render mode (and the axis triad with it) to the given settings, or off. */
  applyRenderMode(settings: unknown): void;
  dispose(): void;
}

type Source = Pick<ModelSource, "listModels" | "fetchMesh" | "onModelChanged" | "openFile" | "onOpenEvent"> & Partial<Pick<ModelSource, "closeModel">>;

export function linkViewport(engine: ViewerEngine, store: UiStore, source: Source, recent: RecentFiles = new RecentFiles(null)): ViewportLink {
  const palette = new BodyPalette();
  const viewport = () => (engine.isDisposed ? null : (engine as unknown as MeshViewport));
  const parts = new PartMeshLoader(source, viewport, store, palette);
  const openDeps: OpenDeps = {
    store,
    recent,
    openFile: (path) => source.openFile(path),
    listModels: () => source.listModels(),
    loadMeshes: (summary) => firstLoad(summary, source, viewport, store, palette, { cancelled: parts.supersededFrom(summary.modelId) }),
    viewportReady: () => !engine.isDisposed,
    fitAll: () => engine.fitAll(),
    discard: async (modelId) => {
      parts.forget(modelId);
      if (!engine.isDisposed) removeModelBodies(engine as unknown as MeshViewport, modelId);
      await source.closeModel?.(modelId);
    },
  };
  const open = new OpenFlow(openDeps);
  const unlistenOpens = source.onOpenEvent((e) => void open.onOpenEvent(e as Parameters<OpenFlow["onOpenEvent"]>[0]));

  let last = store.getState();
  engine.setDisplayMode(last.view.displayMode);
  engine.setProjection(last.view.projection);
  engine.setNavPreset(last.view.navPreset);
  const unsubscribe = store.subscribe((s) => {
    if (engine.isDisposed) return;
    if (s.view.displayMode !== last.view.displayMode) engine.setDisplayMode(s.view.displayMode);
    if (s.view.projection !== last.view.projection) engine.setProjection(s.view.projection);
    if (s.view.navPreset !== last.view.navPreset) engine.setNavPreset(s.view.navPreset);
    if (s.hiddenBodies !== last.hiddenBodies) {
      for (const key of engine.bodyIds()) engine.setBodyVisible(key, !s.hiddenBodies[key]);
    }
    last = s;
  });
  // The view draws the active document alone; a document left keeps its view and gets it back when it is
  // activated again. A drawing's sheet covers the 3-D view, so activating one leaves the last document drawn.
  const views = new Map<string, ReturnType<ViewerEngine["saveView"]>>();
  const showActive = (s: UiState) => {
    const active = s.models.find((m) => m.modelId === s.activeModelId);
    if (active?.kind === "drawing") return;
    const shown = engine.getShownModel();
    const next = active ? active.modelId : null;
    if (next === shown) return;
    if (shown !== null && s.models.some((m) => m.modelId === shown)) views.set(shown, engine.saveView());
    engine.setShownModel(next);
    const view = next !== null ? views.get(next) : undefined;
    if (view) engine.restoreView(view);
  };
  showActive(last);
  const unsubscribeActive = store.subscribe((s, before) => {
    if (engine.isDisposed || (s.activeModelId === before.activeModelId && s.models === before.models)) return;
    showActive(s);
  });
  // Every way a model closes ends in the store's removeModel; this is the one place its bodies leave the viewport.
  const unsubscribeClosed = store.subscribe((s, before) => {
    if (engine.isDisposed || s.models === before.models) return;
    const open = new Set(s.models.map((m) => m.modelId));
    for (const m of before.models) {
      if (open.has(m.modelId)) continue;
      views.delete(m.modelId);
      parts.forget(m.modelId);
      removeModelBodies(engine as unknown as MeshViewport, m.modelId);
      if (before.activeModelId === m.modelId) engine.setMeasureAnnotation(null);
    }
  });
  const offBodies = engine.on("bodieschange", () => store.getState().setStats(viewStats(engine)));
  // The engine owns selection and hover; the store mirrors them for panels, and its filter drives picking.
  engine.setSelectionFilter(last.selectionFilter);
  engine.setSilhouettes(last.prefs.silhouettes);
  // Render mode follows the store; the axis triad stays out of product pictures.
  const applyRenderMode = (mode: unknown) => {
    const settings = mode && typeof mode === "object" ? (mode as Parameters<ViewerEngine["setRenderMode"]>[0]) : null;
    if (JSON.stringify(settings) === JSON.stringify(engine.getRenderMode())) return;
    engine.setRenderMode(settings);
    engine.setShowAxes(settings === null);
  };
  applyRenderMode(last.renderMode);
  engine.setTouchMode(last.touchMode);
  const offSelection = engine.on("selectionchange", (refs) => store.getState().setSelection(refs as UiState["selection"]));
  // Panels and editors set the store's selection too (a tree row, a finished mate, a new sketch); the viewport shows it.
  const selectionKey = (refs: UiState["selection"]) => refs.map((r) => `${r.bodyId}|${r.kind}|${r.id ?? ""}`).join("\n");
  const unsubscribeSelection = store.subscribe((s, before) => {
    if (engine.isDisposed || s.selection === before.selection) return;
    if (selectionKey(s.selection) !== selectionKey(engine.getSelection())) engine.setSelection(s.selection);
  });
  const offHover = engine.on("hover", (ref) => store.getState().setHover(ref as UiState["hover"]));
  const unsubscribePicking = store.subscribe((s, before) => {
    if (engine.isDisposed) return;
    if (s.selectionFilter !== before.selectionFilter) engine.setSelectionFilter(s.selectionFilter);
    if (s.touchMode !== before.touchMode) engine.setTouchMode(s.touchMode);
    if (s.prefs.silhouettes !== before.prefs.silhouettes) engine.setSilhouettes(s.prefs.silhouettes);
    if (s.renderMode !== before.renderMode) applyRenderMode(s.renderMode);
  });
  // Sketches shown in 3-D follow the active part, the per-sketch visibility, the selected feature and the open sketch.
  const drawSketches = (s: UiState) => {
    const part = s.activeModelId ? s.parts[s.activeModelId] : undefined;
    if (!part || !s.activeModelId) {
      engine.setSketchLines([], [], []);
      return;
    }
    const open = s.sketchSession?.modelId === s.activeModelId ? (s.sketchSession.featureId ?? null) : null;
    const lines = sketchLineArrays({
      modelId: s.activeModelId,
      features: part.document.features ?? [],
      report: part.report,
      visibility: s.sketchVisibility,
      selectedFeatureId: s.selectedFeatureId,
      openSketchId: open,
    }, (block) => engine.prepareSketchStrips(block));
    engine.setSketchLines(lines.normal, lines.selected, lines.construction);
  };
  drawSketches(last);
  const unsubscribeSketches = store.subscribe((s, before) => {
    if (engine.isDisposed) return;
    if (s.activeModelId !== before.activeModelId || s.parts !== before.parts || s.sketchVisibility !== before.sketchVisibility || s.selectedFeatureId !== before.selectedFeatureId || s.sketchSession !== before.sketchSession) drawSketches(s);
  });

  // With modeling the part controller takes part changes (revisions, own edits, documents); without it, a
  // summary older than the one shown is a late event and is dropped.
  const unlistenChanges = hasCapability(source, "modeling")
    ? () => undefined
    : source.onModelChanged((e: ModelChangedEvent) => {
        if (e.kind === "assembly" || e.summary?.kind === "assembly" || !e.summary) return;
        const summary = e.summary;
        const shown = store.getState().models.find((m) => m.modelId === summary.modelId)?.revision;
        if (shown !== undefined && summary.revision !== undefined && summary.revision < shown) return;
        store.getState().updateModel(summary);
        void parts.loadPartMeshes(summary.modelId, summary.bodies, { quiet: e.source !== "user" });
      });

  // The models the shell already has open (a reload of the page, or files opened at start).
  const restored = source
    .listModels()
    .then(async (models: ModelSummary[]) => {
      for (const m of Array.isArray(models) ? models : []) {
        if (!store.getState().models.some((x) => x.modelId === m.modelId)) await firstLoadModel(openDeps, m);
      }
    })
    .catch((error: unknown) => {
      store.getState().setStatus({ state: "error", message: errorText(error) });
      store.getState().pushToast({ kind: "error", title: "Could not restore open models", message: errorText(error) });
    });

  return {
    palette,
    parts,
    open,
    restored,
    applyRenderMode,
    dispose() {
      unsubscribeSelection();
      unsubscribe();
      offBodies();
      offSelection();
      offHover();
      unsubscribePicking();
      unsubscribeSketches();
      unsubscribeClosed();
      unsubscribeActive();
      unlistenChanges();
      unlistenOpens();
    },
  };
}
