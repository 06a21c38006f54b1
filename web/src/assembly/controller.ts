// The assembly controller: the one owner of every shell call about
// assemblies. It keeps the stored state in step with the shell by revision,
// shows the bodies, tells own changes from outside ones, and moves bodies by
// display transforms only (explode, drag) until a drag is committed.
import { documentRejection, errorText, type ErrorBody } from "../bridge/errors";
import { authoredElsewhere, type ModelChangedEvent, type ModelSource, type ModelSummary, type SavedElsewhereListener } from "../bridge/model_source";
import { AssemblyMeshLoader, BodyPalette, type AssemblyBodyRecord, type MeshViewport } from "../viewport/mesh_loading";
import { bodyKey, splitBodyKey } from "../store/body_keys";
import type { UiStore } from "../store/ui_store";
import type { Vec3 } from "../viewport/scene_math";
import { applyPoint, columnMajor, invert, multiply, nearIdentity, round4, translation } from "./matrix";
import { asAssemblyState, counted, type AssemblyState, type AsmReport, type Box, type ComponentSource, type MateRef } from "./types";

export type AssemblySource = Pick<
  ModelSource,
  "newAssembly" | "getAssembly" | "applyAssemblyOperations" | "solveAssembly" | "assemblyBom" | "checkInterference" | "mateOptions" | "fetchMesh"
> &
  Partial<Pick<ModelSource, "saveAssembly" | "savePart" | "exportModel" | "undo" | "redo">>;

export interface AssemblyViewport extends MeshViewport {
  setBodyTransform(key: string, matrix: ArrayLike<number> | null): void;
  fitBody?(key: string): void;
}

export interface AssemblyControllerDeps {
  store: UiStore;
  source: Partial<AssemblySource>;
  viewport: () => AssemblyViewport | null;
  palette?: BodyPalette;
  /** The author named for outside changes without a source. */
  externalAuthor?: () => string | null | undefined;
  /** Recent files and the like after a successful save. */
  onSaved?: (path: string, model: ModelSummary) => void;
  /** How long an own operation still counts as in flight after it settled. */
  settleMs?: number;
}

export interface ApplyError {
  message: string;
  code?: string;
  id?: string;
  opIndex?: number;
}
export type ApplyResult = { ok: true; state: AssemblyState } | { ok: false; error: ApplyError };

interface DragAnswer {
  transforms?: Array<{ componentId: string; matrix: number[]; transform?: unknown }>;
  moved?: string[];
}

interface Drag {
  modelId: string;
  componentId: string;
  grab: Vec3;
  target: Vec3 | null;
  running: Promise<void> | null;
  last: DragAnswer | null;
  shown: Set<string>;
}

const kRequired = ["newAssembly", "getAssembly", "applyAssemblyOperations", "solveAssembly", "assemblyBom", "checkInterference", "mateOptions"] as const;
const kMaxProduced = 500;
const kKeptProduced = 250;

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** Middle of the union of the given boxes; null when there are none. */
function unionCentre(boxes: Box[]): Vec3 | null {
  if (boxes.length === 0) return null;
  const lo: Vec3 = [Infinity, Infinity, Infinity];
  const hi: Vec3 = [-Infinity, -Infinity, -Infinity];
  for (const b of boxes)
    for (let k = 0; k < 3; k++) {
      lo[k] = Math.min(lo[k]!, b.min[k]!);
      hi[k] = Math.max(hi[k]!, b.max[k]!);
    }
  return [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2];
}

const centreOf = (b: Box): Vec3 => [(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2];
const isBox = (b: unknown): b is Box =>
  !!b && Array.isArray((b as Box).min) && Array.isArray((b as Box).max) && [...(b as Box).min, ...(b as Box).max].every(Number.isFinite);

export class AssemblyController {
  readonly loader: AssemblyMeshLoader;
  private inFlight = new Map<string, number>();
  private produced = new Set<string>();
  private creating = 0;
  private failing = new Map<string, Set<string>>();
  private explode = new Map<string, number>();
  private drag: Drag | null = null;
  private savedElsewhere = new Set<SavedElsewhereListener>();

  constructor(private deps: AssemblyControllerDeps) {
    this.loader = new AssemblyMeshLoader(
      (deps.source.fetchMesh ? deps.source : null) as AssemblySource | null,
      deps.viewport,
      deps.store,
      deps.palette ?? new BodyPalette(),
      (modelId) => this.applyExplode(modelId),
    );
  }

  /** The controller works only when the shell offers every assembly command. */
  get available(): boolean {
    const s = this.deps.source as Record<string, unknown>;
    return kRequired.every((k) => typeof s[k] === "function");
  }

  private get src(): AssemblySource {
    return this.deps.source as AssemblySource;
  }
  private get store() {
    return this.deps.store.getState();
  }

  state(modelId: string): AssemblyState | null {
    return asAssemblyState(this.store.assemblies[modelId]);
  }

  activeAssemblyId(): string | null {
    const s = this.store;
    const m = s.models.find((x) => x.modelId === s.activeModelId);
    return m?.kind === "assembly" ? m.modelId : null;
  }

  // ---- state

  private summaryOf(modelId: string, state: AssemblyState, open: ModelSummary | undefined): ModelSummary {
    const boxes = state.report.bodies.map((b) => b.bbox).filter(isBox);
    const bbox = boxes.length
      ? {
          min: [0, 1, 2].map((k) => Math.min(...boxes.map((b) => b.min[k]!))) as Vec3,
          max: [0, 1, 2].map((k) => Math.max(...boxes.map((b) => b.max[k]!))) as Vec3,
        }
      : { min: [0, 0, 0] as Vec3, max: [0, 0, 0] as Vec3 };
    return {
      modelId,
      name: state.document.name,
      kind: "assembly",
      sourcePath: open?.sourcePath ?? null,
      bodies: state.report.bodies.map((b) => ({ bodyId: b.bodyId, name: b.bodyId, meshPath: b.meshPath, appearance: b.appearance, faceAppearances: b.faceAppearances })),
      bbox,
      warnings: [],
      loadMs: state.report.regenMs ?? 0,
      revision: state.report.revision,
      dirty: open?.dirty ?? false,
    };
  }

  private bodyRecords(state: AssemblyState): AssemblyBodyRecord[] {
    const reports = new Map(state.report.components.map((c) => [c.id, c]));
    const docs = new Map(state.document.components.map((c) => [c.id, c]));
    return state.report.bodies.map((b) => ({
      bodyId: b.bodyId,
      name: b.bodyId,
      meshPath: b.meshPath,
      appearance: b.appearance,
      faceAppearances: b.faceAppearances,
      componentId: b.componentId,
      transform: b.transform ?? null,
      definition: reports.get(b.componentId)?.definition ?? null,
      componentColor: docs.get(b.componentId)?.color ?? null,
    }));
  }

  /** Shows the state's bodies; resolves once the newest load settled. */
  show(modelId: string, state: AssemblyState, options: { fit?: boolean } = {}): Promise<boolean> {
    return this.loader.loadAssemblyMeshes(modelId, this.bodyRecords(state), options);
  }

  private isOwn(modelId: string, revision: number): boolean {
    const known = this.store.models.some((m) => m.modelId === modelId);
    return (this.inFlight.get(modelId) ?? 0) > 0 || this.produced.has(`${modelId}#${revision}`) || (!known && this.creating > 0);
  }

  private remember(modelId: string, revision: number): void {
    this.produced.add(`${modelId}#${revision}`);
    if (this.produced.size > kMaxProduced) this.produced = new Set([...this.produced].slice(-kKeptProduced));
  }

  /** Takes a state the shell answered or announced. */
  async accept(modelId: string, state: AssemblyState, options: { summary?: ModelSummary; own: boolean; author?: string | null; saved?: boolean }): Promise<void> {
    const s = this.store;
    const previous = this.state(modelId);
    const open = s.models.find((m) => m.modelId === modelId);
    const revision = state.report.revision;
    if (previous && revision < previous.report.revision) return;
    // The shell's summary says whether the file holds this revision, whoever saved it.
    const dirty = options.summary?.dirty;
    if (previous && revision === previous.report.revision) {
      const name = options.summary?.name ?? state.document.name;
      const path = options.summary?.sourcePath;
      if (open && (open.name !== name || (path && path !== open.sourcePath) || (dirty !== undefined && dirty !== open.dirty)))
        s.updateModel({ ...open, name, sourcePath: path || open.sourcePath, dirty: dirty ?? open.dirty });
      return;
    }
    s.setAssembly(modelId, state);
    const built = options.summary ? { ...options.summary } : this.summaryOf(modelId, state, open);
    if (!built.sourcePath && open?.sourcePath) built.sourcePath = open.sourcePath;
    // An answer carries no saved state: its event brings the shell's summary. Until then a new revision is
    // unsaved, as the shell counts every commit.
    if (!options.summary && open && previous) built.dirty = true;
    s.updateModel(built);
    const name = built.name;

    const before = this.failing.get(modelId) ?? new Set<string>();
    const now = new Set<string>();
    for (const m of state.report.mates) {
      if (m.status !== "error" && m.status !== "conflicting") continue;
      const key = `${m.id}\u0000${m.message ?? ""}`;
      now.add(key);
      if (before.has(key)) continue;
      s.pushToast({
        kind: "error",
        title: m.status === "conflicting" ? `Mate ${m.id} conflicts` : `Mate ${m.id} failed`,
        message: m.message || "The mate cannot be satisfied.",
        timeoutMs: 9000,
      });
    }
    this.failing.set(modelId, now);

    const author = (options.author ?? "").trim() || (this.deps.externalAuthor?.() ?? "").trim() || "AI assistant";
    // An assistant's save says so itself, with the file it wrote.
    if (!options.own && open && !options.saved) {
      s.pushToast({
        kind: "info",
        title: `${author} updated ${name}`,
        message: `${counted(state.document.components.length, "component")} · ${counted(state.document.mates.length, "mate")}`,
      });
    }
    const kernelMs = state.report.regenMs ?? null;
    if (state.report.errors > 0) {
      s.setStatus({ state: "error", message: `${name}: ${counted(state.report.errors, "problem")}`, kernelMs }, modelId);
    } else {
      const solve = state.report.solve;
      const detail = solve ? `${solve.status.replace("_", " ")}${solve.dof !== 0 ? `, ${solve.dof} DOF` : ""}` : "";
      s.setStatus({
        state: "ready",
        message: `${name} solved (revision ${revision}${detail ? `, ${detail}` : ""})${options.own ? "" : ` · ${author}`}`,
        kernelMs,
      }, modelId);
    }
    const hadBodies = (open?.bodies.length ?? 0) > 0;
    await this.show(modelId, state, { fit: !hadBodies && state.report.bodies.length > 0 });
  }

  /** The shell's model-changed events for assemblies. */
  async onModelChanged(e: ModelChangedEvent): Promise<void> {
    const known = this.store.models.find((m) => m.modelId === e.modelId);
    if (e.kind !== "assembly" && e.summary?.kind !== "assembly" && known?.kind !== "assembly") return;
    let state = asAssemblyState(e);
    if (!state) {
      try {
        state = asAssemblyState(await this.src.getAssembly(e.modelId));
      } catch {
        return;
      }
      if (!state) return;
    }
    // Only the control server's changes name an author; one without is this window's or the shell's own.
    const own = !authoredElsewhere(e.source) || this.isOwn(e.modelId, state.report.revision);
    const shown = this.store.models.find((m) => m.modelId === e.modelId);
    const savedTo = typeof e.savedPath === "string" && e.savedPath !== "" && e.savedPath !== (shown?.sourcePath ?? null) ? e.savedPath : null;
    const shownName = shown?.name ?? e.summary?.name ?? state.document.name;
    await this.accept(e.modelId, state, { summary: e.summary, own, author: e.source ?? null, saved: savedTo !== null });
    if (!savedTo || !this.store.models.some((m) => m.modelId === e.modelId)) return;
    const author = authoredElsewhere(e.source) ? e.source!.trim() : "AI assistant";
    for (const l of [...this.savedElsewhere]) l(e.modelId, savedTo, author, shownName);
  }

  /**
   * Listens for an assistant's save of an assembly to a file other than the one the window names (its first
   * file included): Save writes there from then on, so the window must say so.
   */
  onSavedElsewhere(listener: SavedElsewhereListener): () => void {
    this.savedElsewhere.add(listener);
    return () => void this.savedElsewhere.delete(listener);
  }

  /** Runs one own operation: counted in flight, its revision remembered, its state accepted as own. */
  private async own(modelId: string, run: () => Promise<unknown>): Promise<AssemblyState> {
    this.inFlight.set(modelId, (this.inFlight.get(modelId) ?? 0) + 1);
    try {
      const state = asAssemblyState(await run()) ?? asAssemblyState(await this.src.getAssembly(modelId));
      if (!state) throw { code: "internal", message: "the shell answered no assembly state" } satisfies ErrorBody;
      this.remember(modelId, state.report.revision);
      await this.accept(modelId, state, { own: true });
      return state;
    } finally {
      const settle = () => this.inFlight.set(modelId, Math.max(0, (this.inFlight.get(modelId) ?? 1) - 1));
      if ((this.deps.settleMs ?? 50) <= 0) settle();
      else setTimeout(settle, this.deps.settleMs ?? 50);
    }
  }

  // ---- operations

  async newAssembly(name?: string | null): Promise<string | null> {
    const s = this.store;
    const chosen = name?.trim() || `Assembly ${s.models.filter((m) => m.kind === "assembly").length + 1}`;
    this.creating++;
    try {
      const answer = (await this.src.newAssembly(chosen)) as { modelId?: unknown };
      const state = asAssemblyState(answer);
      if (!state || typeof answer.modelId !== "string") throw { code: "internal", message: "the shell answered no assembly" };
      const modelId = answer.modelId;
      this.remember(modelId, state.report.revision);
      s.setAssembly(modelId, state);
      // A new assembly holds nothing to lose: it counts as saved until it is changed.
      s.addModel({ ...this.summaryOf(modelId, state, undefined), dirty: false });
      s.setStatus({ state: "ready", message: `Created ${state.document.name || chosen}` });
      await this.show(modelId, state);
      return modelId;
    } catch (error) {
      s.pushToast({ kind: "error", title: "Could not create an assembly", message: errorText(error) });
      return null;
    } finally {
      this.creating--;
    }
  }

  async apply(modelId: string, ops: unknown[], options: { strict?: boolean; quiet?: boolean } = {}): Promise<ApplyResult> {
    if (!this.available) return { ok: false, error: { message: "Assemblies are not available" } };
    try {
      const state = await this.own(modelId, () => this.src.applyAssemblyOperations(modelId, ops, { strict: options.strict ?? true }));
      return { ok: true, state };
    } catch (thrown) {
      const body = documentRejection(thrown);
      const message = errorText(body);
      if (!options.quiet) {
        this.store.pushToast({ kind: "error", title: body.code === "bad_request" ? "Invalid change" : "Change rejected", message });
      }
      const extra = (body as unknown as { id?: unknown }).id;
      const id = body.featureId ?? (typeof extra === "string" ? extra : undefined);
      return { ok: false, error: { message, code: body.code, id, opIndex: body.opIndex } };
    }
  }

  async attach(model: ModelSummary, options: { fit?: boolean } = {}): Promise<boolean> {
    const s = this.store;
    try {
      const state = asAssemblyState(await this.src.getAssembly(model.modelId));
      if (!state) throw { code: "internal", message: "the shell answered no assembly state" };
      s.setAssembly(model.modelId, state);
      await this.show(model.modelId, state, options);
      return true;
    } catch (error) {
      s.pushToast({ kind: "error", title: `Could not read ${model.name}`, message: errorText(error) });
      return false;
    }
  }

  private async history(kind: "undo" | "redo", modelId?: string | null): Promise<boolean> {
    const id = modelId ?? this.activeAssemblyId();
    const call = this.deps.source[kind];
    if (!id || !call) return false;
    try {
      await this.own(id, () => call(id));
      return true;
    } catch (thrown) {
      const body = documentRejection(thrown);
      if (body.code === "bad_request") this.store.setStatus({ state: "idle", message: errorText(body) });
      else this.store.pushToast({ kind: "error", title: kind === "undo" ? "Undo failed" : "Redo failed", message: errorText(body) });
      return false;
    }
  }
  undo(modelId?: string | null) {
    return this.history("undo", modelId);
  }
  redo(modelId?: string | null) {
    return this.history("redo", modelId);
  }

  async save(modelId?: string | null, saveAs = false): Promise<boolean> {
    const id = modelId ?? this.activeAssemblyId();
    const model = this.store.models.find((m) => m.modelId === id);
    const saver = this.deps.source.saveAssembly ?? this.deps.source.savePart;
    if (!id || !model || !saver) return false;
    try {
      const answer = (await saver(id, saveAs ? null : (model.sourcePath ?? null))) as { path?: unknown; revision?: unknown };
      const path = typeof answer?.path === "string" ? answer.path : (model.sourcePath ?? "");
      const now = this.store.models.find((m) => m.modelId === id) ?? model;
      // Saved under another file's name, the assembly took that name: a revision newer than the one shown
      // when the save began, which the file holds.
      const written = typeof answer?.revision === "number" ? answer.revision : (now.revision ?? this.state(id)?.report.revision ?? 0);
      this.store.updateModel({ ...now, sourcePath: path, dirty: (now.revision ?? 0) !== written });
      this.store.pushToast({ kind: "success", title: `Saved ${fileName(path)}`, message: path, timeoutMs: 3500 });
      this.store.setStatus({ state: "ready", message: `Saved ${path}` });
      this.deps.onSaved?.(path, now);
      return true;
    } catch (thrown) {
      const body = documentRejection(thrown);
      if (body.code !== "cancelled") this.store.pushToast({ kind: "error", title: `Could not save ${model.name}`, message: errorText(body) });
      return false;
    }
  }
  saveAs(modelId?: string | null) {
    return this.save(modelId, true);
  }

  async exportModel(format: string, modelId?: string | null): Promise<boolean> {
    const id = modelId ?? this.activeAssemblyId();
    const model = this.store.models.find((m) => m.modelId === id);
    const exporter = this.deps.source.exportModel;
    if (!id || !model || !exporter) return false;
    const upper = format.toUpperCase();
    this.store.setStatus({ state: "loading", message: `Exporting ${upper}…` });
    try {
      const answer = (await exporter(id, format)) as { path?: string; bytes?: number; warnings?: unknown };
      const path = answer?.path ?? "";
      const message = `${path} · ${((answer?.bytes ?? 0) / 1024).toFixed(1)} KB`;
      const warnings = Array.isArray(answer?.warnings) ? answer.warnings.map(String) : [];
      if (warnings.length === 0) this.store.pushToast({ kind: "success", title: `Exported ${upper}`, message, timeoutMs: 4500 });
      else
        this.store.pushToast({
          kind: "warning",
          title: `Exported ${upper} with ${counted(warnings.length, "warning")}`,
          message,
          details: warnings,
          timeoutMs: 0,
        });
      this.store.setStatus({ state: "ready", message: `Exported ${path}` });
      return true;
    } catch (thrown) {
      const body = documentRejection(thrown);
      if (body.code === "cancelled") this.store.setStatus({ state: "idle", message: "Ready" });
      else {
        this.store.setStatus({ state: "error", message: `Export failed: ${errorText(body)}` });
        this.store.pushToast({ kind: "error", title: `Could not export ${model.name}`, message: errorText(body) });
      }
      return false;
    }
  }

  /** Places the new component 20 mm beyond the largest x of the boxed components. */
  async insertComponent(modelId: string, source: ComponentSource, name?: string | null): Promise<boolean> {
    const state = this.state(modelId);
    const boxed = (state?.report.components ?? []).map((c) => c.bbox).filter(isBox);
    const component: Record<string, unknown> = { source };
    if (name) component.name = name;
    if (boxed.length) component.transform = { position: [round4(Math.max(...boxed.map((b) => b.max[0])) + 20), 0, 0] };
    const result = await this.apply(modelId, [{ op: "add_component", component }]);
    if (!result.ok) return false;
    const last = result.state.document.components.at(-1);
    const shown = last ? result.state.report.components.find((c) => c.id === last.id)?.name : undefined;
    this.store.pushToast({ kind: "success", title: `Inserted ${shown || "component"}`, message: "Add mates to position it (Assembly ▸ Mate).", timeoutMs: 4000 });
    return true;
  }

  async bom(modelId: string, density: number | null, structure: string): Promise<unknown | null> {
    try {
      return await this.src.assemblyBom(modelId, density, structure);
    } catch (error) {
      this.store.pushToast({ kind: "error", title: "Bill of materials failed", message: errorText(error) });
      return null;
    }
  }

  async interference(modelId: string): Promise<unknown | null> {
    try {
      return await this.src.checkInterference(modelId, null);
    } catch (error) {
      this.store.pushToast({ kind: "error", title: "Interference check failed", message: errorText(error) });
      return null;
    }
  }

  async mateOptions(modelId: string, a: unknown, b: unknown): Promise<unknown | null> {
    try {
      return await this.src.mateOptions(modelId, a, b);
    } catch {
      return null;
    }
  }

  // ---- picks

  /** A viewport pick as a mate reference in the component's own frame. */
  refForPick(modelId: string, key: string, kind: "face" | "edge", point: Vec3): MateRef | null {
    const state = this.state(modelId);
    const { modelId: owner, bodyId } = splitBodyKey(key);
    if (!state || owner !== modelId) return null;
    const body = state.report.bodies.find((b) => b.bodyId === bodyId);
    const component = body && state.report.components.find((c) => c.id === body.componentId);
    if (!body || !component) return null;
    const inverse = invert(component.matrix);
    if (!inverse) return null;
    const local = applyPoint(inverse, point).map(round4) as Vec3;
    const prefix = `${component.id}/`;
    const suffix = bodyId.startsWith(prefix) ? bodyId.slice(prefix.length) : "";
    const ref: MateRef = { component: component.id };
    if (suffix && suffix !== "b0") ref.body = suffix;
    ref[kind] = { near: [local] };
    return ref;
  }

  // ---- exploded display

  explodeFactor(modelId: string): number {
    return this.explode.get(modelId) ?? 0;
  }

  setExplode(modelId: string, factor: number): void {
    const f = Number.isFinite(factor) && factor > 0 ? factor : 0;
    if (f === 0) this.explode.delete(modelId);
    else this.explode.set(modelId, f);
    this.applyExplode(modelId);
  }

  private applyExplode(modelId: string): void {
    const vp = this.deps.viewport();
    const state = this.state(modelId);
    if (!vp || vp.isDisposed || !state || this.drag?.modelId === modelId) return;
    const f = this.explodeFactor(modelId);
    const ok = new Map(state.report.components.filter((c) => c.status === "ok" && isBox(c.bbox)).map((c) => [c.id, c.bbox as Box]));
    const centre = unionCentre([...ok.values()]);
    vp.batchBodies(() => {
      for (const b of state.report.bodies) {
        const key = bodyKey(modelId, b.bodyId);
        const box = ok.get(b.componentId);
        if (f === 0 || !box || !centre) vp.setBodyTransform(key, null);
        else {
          const c = centreOf(box);
          vp.setBodyTransform(key, columnMajor(translation([(c[0] - centre[0]) * f, (c[1] - centre[1]) * f, (c[2] - centre[2]) * f])));
        }
      }
    });
  }

  // ---- dragging

  get dragging(): { modelId: string; componentId: string } | null {
    return this.drag ? { modelId: this.drag.modelId, componentId: this.drag.componentId } : null;
  }

  dragStart(modelId: string, componentId: string, grab: Vec3): boolean {
    const component = this.state(modelId)?.report.components.find((c) => c.id === componentId);
    if (!component || component.status !== "ok" || component.fixed || component.dof === 0) return false;
    this.dragCancel();
    this.drag = { modelId, componentId, grab, target: null, running: null, last: null, shown: new Set() };
    const vp = this.deps.viewport();
    const state = this.state(modelId);
    if (vp && state && this.explodeFactor(modelId) > 0) {
      vp.batchBodies(() => state.report.bodies.forEach((b) => vp.setBodyTransform(bodyKey(modelId, b.bodyId), null)));
    }
    return true;
  }

  dragMove(target: Vec3): void {
    const d = this.drag;
    if (!d) return;
    d.target = target;
    if (!d.running) d.running = this.solveLoop(d);
  }

  private async solveLoop(d: Drag): Promise<void> {
    try {
      while (d.target && this.drag === d) {
        const target = d.target;
        d.target = null;
        let answer: DragAnswer;
        try {
          answer = ((await this.src.solveAssembly(d.modelId, { component: d.componentId, grab: d.grab, target })) ?? {}) as DragAnswer;
        } catch (error) {
          this.store.setStatus({ state: "error", message: `Drag: ${errorText(error)}` });
          return;
        }
        if (this.drag !== d) return;
        d.last = answer;
        this.showDrag(d, answer);
      }
    } finally {
      d.running = null;
    }
  }

  private showDrag(d: Drag, answer: DragAnswer): void {
    const vp = this.deps.viewport();
    const report = this.state(d.modelId)?.report;
    if (!vp || vp.isDisposed || !report) return;
    vp.batchBodies(() => {
      for (const t of answer.transforms ?? []) {
        const current = report.components.find((c) => c.id === t.componentId);
        const inverse = current && invert(current.matrix);
        if (!inverse || !Array.isArray(t.matrix)) continue;
        const display = multiply(t.matrix, inverse);
        const still = nearIdentity(display, 1e-9);
        for (const b of bodiesOf(report, t.componentId)) {
          const key = bodyKey(d.modelId, b);
          if (still) {
            if (d.shown.delete(key)) vp.setBodyTransform(key, null);
          } else {
            vp.setBodyTransform(key, columnMajor(display));
            d.shown.add(key);
          }
        }
      }
    });
  }

  private clearDrag(d: Drag): void {
    const vp = this.deps.viewport();
    if (vp && !vp.isDisposed) vp.batchBodies(() => d.shown.forEach((k) => vp.setBodyTransform(k, null)));
    d.shown.clear();
  }

  async dragEnd(): Promise<void> {
    const d = this.drag;
    if (!d) return;
    d.target = null;
    await d.running;
    const moved = new Set(d.last?.moved ?? []);
    const ops = (d.last?.transforms ?? [])
      .filter((t) => moved.has(t.componentId))
      .map((t) => ({ op: "update_component", id: t.componentId, patch: { transform: t.transform ?? t.matrix } }));
    if (ops.length) {
      const result = await this.apply(d.modelId, ops, { strict: false, quiet: true });
      if (!result.ok) this.store.pushToast({ kind: "error", title: "Could not move the component", message: result.error.message });
    }
    if (this.drag === d) this.drag = null;
    this.clearDrag(d);
    this.applyExplode(d.modelId);
  }

  dragCancel(): void {
    const d = this.drag;
    if (!d) return;
    this.drag = null;
    this.clearDrag(d);
    this.applyExplode(d.modelId);
  }

  /** A closed assembly forgets its meshes and display state. */
  forget(modelId: string): void {
    this.loader.forget(modelId);
    this.explode.delete(modelId);
    this.failing.delete(modelId);
    if (this.drag?.modelId === modelId) this.drag = null;
  }
}

function bodiesOf(report: AsmReport, componentId: string): string[] {
  return report.bodies.filter((b) => b.componentId === componentId).map((b) => b.bodyId);
}
