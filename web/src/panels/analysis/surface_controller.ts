// Drives surface analysis for the active part: fetches curvature fields and
// colours the viewport, requests combs for the selected edges and faces,
// runs the continuity analysis and shows its markers, and focuses report
// entries. Every request carries a generation so that a superseded one
// never writes.
import type { HostApi } from "../../bridge/host";
import { callCommand } from "../../bridge/invoke";
import { chooseSavePath } from "../../bridge/choosers";
import { errorText, isErrorBody } from "../../bridge/errors";
import type { ModelSummary } from "../../bridge/model_source";
import type { KdmMesh } from "../../mesh/kdm";
import { bodyKey, splitBodyKey } from "../../store/body_keys";
import type { EntityRef, UiStore } from "../../store/ui_store";
import {
  combAutoScale,
  combGeometry,
  curvatureRange,
  faceBoundaryEdges,
  FieldCache,
  fieldColours,
  focusBox,
  interpolateField,
  normalizeCombs,
  normalizeField,
  normalizeReport,
  reportFileName,
  reportMarkers,
  reportOutOfDate,
  reportText,
  type Comb,
  type CurvatureField,
  type SurfaceReport,
} from "./surface";

type V3 = [number, number, number];

export interface SurfaceViewport {
  setCurvatureColors(map: Map<string, ArrayLike<number>> | null, tag?: string | null): void;
  setCombLines(teeth: ArrayLike<number> | null, envelope: ArrayLike<number> | null): void;
  setAnalysisMarkers(positions: ArrayLike<number> | null, colours: ArrayLike<number> | null): void;
  setMeasureAnnotation(a: { segments: V3[]; points: V3[] } | null): void;
  getMesh(key: string): KdmMesh | null;
  boundsOf(refs: readonly EntityRef[]): { min: V3; max: V3 } | null;
  setSelection(refs: readonly EntityRef[]): number;
  setViewDirection(d: V3, o: { fit: boolean; fitBox?: { min: V3; max: V3 } }): void;
  viewDirection(): V3;
  sampleSurface?(x: number, y: number): { key: string; corners: [number, number, number]; weights: [number, number, number] } | null;
}

export interface SurfaceState {
  loading: boolean;
  fields: CurvatureField[];
  range: { lo: number; hi: number } | null;
  curvatureError: string | null;
  combs: Comb[];
  combError: string | null;
  running: boolean;
  runError: string | null;
  /** The file the report was last saved to, or why the save failed. */
  savedTo: string | null;
  saveError: string | null;
}

export interface SurfaceDeps {
  host: HostApi | null;
  store: UiStore;
  viewport: () => SurfaceViewport | null;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

const modelSize = (m: ModelSummary | undefined) => {
  const b = m?.bbox;
  if (!b) return 50;
  const d = Math.hypot(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]);
  return Number.isFinite(d) && d > 0 ? d : 50;
};

export class SurfaceAnalysis {
  readonly cache = new FieldCache();
  state: SurfaceState = { loading: false, fields: [], range: null, curvatureError: null, combs: [], combError: null, running: false, runError: null, savedTo: null, saveError: null };
  private fieldRun = 0;
  private combRun = 0;
  private analysisRun = 0;
  private combTimer: unknown = null;
  private readonly listeners = new Set<(s: SurfaceState) => void>();
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (h: unknown) => void;

  constructor(private readonly deps: SurfaceDeps) {
    this.setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  onChange(fn: (s: SurfaceState) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private patch(p: Partial<SurfaceState>): void {
    this.state = { ...this.state, ...p };
    for (const l of this.listeners) l(this.state);
  }

  private active(): ModelSummary | undefined {
    const s = this.deps.store.getState();
    return s.models.find((m) => m.modelId === s.activeModelId && m.kind === "part");
  }

  /** Refreshes the curvature map for the current mode, model, revision, bodies and kind. */
  async refreshCurvature(): Promise<void> {
    const run = ++this.fieldRun;
    const s = this.deps.store.getState();
    const model = this.active();
    const vp = this.deps.viewport();
    if (s.view.displayMode !== "curvature" || !model || !this.deps.host) {
      vp?.setCurvatureColors(null);
      s.setCurvatureError(null);
      this.patch({ loading: false, fields: [], range: null, curvatureError: null });
      return;
    }
    const kind = s.analysis.curvature.kind;
    this.patch({ loading: true, curvatureError: null });
    try {
      const fields: CurvatureField[] = [];
      for (const b of model.bodies) {
        const key = FieldCache.key(model.modelId, model.revision, b.bodyId, kind);
        let field = this.cache.get(key);
        if (!field) {
          field = normalizeField(await callCommand(this.deps.host, "curvature_field", { modelId: model.modelId, bodyId: b.bodyId, kind }));
          if (run !== this.fieldRun) return;
          this.cache.set(key, field);
        }
        fields.push(field);
      }
      if (run !== this.fieldRun) return;
      const range = curvatureRange(fields, kind, this.deps.store.getState().analysis.curvature);
      const colours = new Map<string, ArrayLike<number>>();
      if (range) model.bodies.forEach((b, i) => colours.set(bodyKey(model.modelId, b.bodyId), fieldColours(fields[i]!, range)));
      this.deps.viewport()?.setCurvatureColors(colours, kind);
      this.patch({ loading: false, fields, range });
    } catch (error) {
      if (run !== this.fieldRun) return;
      const message = errorText(error);
      this.deps.store.getState().setCurvatureError(message);
      this.patch({ loading: false, curvatureError: message });
    }
  }

  /** The selected edges plus the edges bounding selected faces, per body of the active model. */
  combEdges(): Map<string, number[]> {
    const model = this.active();
    const out = new Map<string, number[]>();
    if (!model) return out;
    const vp = this.deps.viewport();
    const tol = 1e-4 * modelSize(model);
    for (const r of this.deps.store.getState().selection) {
      const { modelId, bodyId } = splitBodyKey(r.bodyId);
      if (modelId !== model.modelId || typeof r.id !== "number") continue;
      const list = out.get(bodyId) ?? [];
      if (r.kind === "edge") list.push(r.id);
      else if (r.kind === "face") {
        const mesh = vp?.getMesh(r.bodyId);
        if (mesh) list.push(...faceBoundaryEdges(mesh, r.id, tol));
      } else continue;
      out.set(bodyId, [...new Set(list)]);
    }
    return out;
  }

  /** Schedules comb requests 150 ms after the last change. */
  scheduleCombs(): void {
    if (this.combTimer !== null) this.clearTimer(this.combTimer);
    this.combTimer = this.setTimer(() => {
      this.combTimer = null;
      void this.refreshCombs();
    }, 150);
  }

  async refreshCombs(): Promise<void> {
    const run = ++this.combRun;
    const s = this.deps.store.getState();
    const model = this.active();
    const edges = this.combEdges();
    if (!s.analysis.combs.on || !model || !this.deps.host || edges.size === 0) {
      this.deps.viewport()?.setCombLines(null, null);
      this.patch({ combs: [], combError: null });
      return;
    }
    try {
      const combs: Comb[] = [];
      for (const [bodyId, edgeIds] of edges) {
        const answer = await callCommand(this.deps.host, "curvature_combs", { modelId: model.modelId, edgeIds, samples: s.analysis.combs.samples, bodyId });
        if (run !== this.combRun) return;
        combs.push(...normalizeCombs(answer, bodyId));
      }
      this.drawCombs(combs);
      this.patch({ combs, combError: null });
    } catch (error) {
      if (run !== this.combRun) return;
      this.deps.viewport()?.setCombLines(null, null);
      this.patch({ combs: [], combError: errorText(error) });
    }
  }

  drawCombs(combs: Comb[] = this.state.combs): void {
    const c = this.deps.store.getState().analysis.combs;
    const scale = combAutoScale(combs, modelSize(this.active())) * c.multiplier;
    const g = combGeometry(combs, scale, c.density);
    this.deps.viewport()?.setCombLines(g.teeth, g.envelope);
  }

  async runAnalysis(selectionOnly: boolean): Promise<SurfaceReport | null> {
    const model = this.active();
    if (!model || !this.deps.host) return null;
    const run = ++this.analysisRun;
    const s = this.deps.store.getState();
    const options: Record<string, unknown> = { spec: s.analysis.spec };
    if (selectionOnly) {
      const mine = s.selection.filter((r) => splitBodyKey(r.bodyId).modelId === model.modelId);
      const faceIds = mine.filter((r) => r.kind === "face").map((r) => r.id);
      const edgeIds = mine.filter((r) => r.kind === "edge").map((r) => r.id);
      const bodyIds = [...new Set(mine.filter((r) => r.kind === "face" || r.kind === "edge").map((r) => splitBodyKey(r.bodyId).bodyId))];
      if (faceIds.length) options.faceIds = faceIds;
      if (edgeIds.length) options.edgeIds = edgeIds;
      if (bodyIds.length) options.bodyIds = bodyIds;
    }
    this.patch({ running: true, runError: null });
    try {
      const report = normalizeReport(await callCommand(this.deps.host, "analyze_surfaces", { modelId: model.modelId, options }));
      if (run !== this.analysisRun) return null;
      this.deps.store.getState().setSurfaceReport(model.modelId, report);
      this.patch({ running: false });
      this.showMarkers();
      return report;
    } catch (error) {
      if (run !== this.analysisRun) return null;
      this.patch({ running: false, runError: errorText(error) });
      return null;
    }
  }

  /**
   * Saves a report as JSON to a file the user picks: the save dialog grants
   * the path, the shell's text-file save writes it. A cancelled dialog saves
   * nothing and sends nothing.
   */
  async saveReport(report: SurfaceReport, modelName: string | null | undefined): Promise<string | null> {
    const host = this.deps.host;
    if (!host) return null;
    this.patch({ savedTo: null, saveError: null });
    try {
      const path = await chooseSavePath(host, "Save surface report", "JSON", ["json"], {
        defaultPath: reportFileName(modelName, report),
        extension: "json",
      });
      const saved = await callCommand<{ path?: unknown }>(host, "save_text_file", { path, contents: reportText(report) });
      const savedTo = typeof saved?.path === "string" ? saved.path : path;
      this.patch({ savedTo });
      return savedTo;
    } catch (error) {
      if (!(isErrorBody(error) && error.code === "cancelled")) this.patch({ saveError: errorText(error) });
      return null;
    }
  }

  /** Markers of the active model's report while it is current and markers are on. */
  showMarkers(): void {
    const model = this.active();
    const s = this.deps.store.getState();
    const report = model ? (s.surfaceReports[model.modelId] as SurfaceReport | undefined) : undefined;
    const vp = this.deps.viewport();
    if (!report || !s.analysis.markers || reportOutOfDate(report, model?.revision)) {
      vp?.setAnalysisMarkers(null, null);
      return;
    }
    const m = reportMarkers(report);
    vp?.setAnalysisMarkers(m.positions, m.colours);
  }

  /** Selects a report entry's entities, marks its point and frames both. */
  focus(entry: { bodyId?: string; edgeIds?: number[]; faceIds?: number[]; point: V3 | null }): void {
    const model = this.active();
    const vp = this.deps.viewport();
    if (!model || !vp) return;
    const found: EntityRef[] = [];
    for (const b of model.bodies) {
      if (entry.bodyId && entry.bodyId !== b.bodyId) continue;
      const key = bodyKey(model.modelId, b.bodyId);
      const mesh = vp.getMesh(key);
      if (!mesh) continue;
      for (const id of entry.edgeIds ?? []) if (mesh.edgeIds.includes(id)) found.push({ bodyId: key, kind: "edge", id });
      for (const id of entry.faceIds ?? []) if (mesh.faceIds.includes(id)) found.push({ bodyId: key, kind: "face", id });
    }
    if (found.length) vp.setSelection(found);
    vp.setMeasureAnnotation(entry.point ? { segments: [], points: [entry.point] } : null);
    const box = focusBox(found.length ? vp.boundsOf(found) : null, entry.point, modelSize(model));
    if (box) {
      const d = vp.viewDirection();
      vp.setViewDirection([-d[0], -d[1], -d[2]], { fit: true, fitBox: box });
    }
  }

  /** The curvature under the pointer, interpolated over its triangle; null off the model or without a map. */
  readout(x: number, y: number): number | null {
    const model = this.active();
    const hit = this.deps.viewport()?.sampleSurface?.(x, y);
    if (!model || !hit || this.state.fields.length === 0) return null;
    const i = model.bodies.findIndex((b) => bodyKey(model.modelId, b.bodyId) === hit.key);
    const field = this.state.fields[i];
    if (!field) return null;
    const v = interpolateField(field.values, hit.corners, hit.weights);
    return Number.isFinite(v) ? v : null;
  }

  /** Closing the panel clears colours, combs and markers, and stops every pending answer. */
  close(): void {
    this.fieldRun++;
    this.combRun++;
    this.analysisRun++;
    if (this.combTimer !== null) this.clearTimer(this.combTimer);
    this.combTimer = null;
    const vp = this.deps.viewport();
    vp?.setCurvatureColors(null);
    vp?.setCombLines(null, null);
    vp?.setAnalysisMarkers(null, null);
  }
}
