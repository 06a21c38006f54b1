// The one owner of part models in the window. Every part command of the page
// runs through it, and every part change the shell announces (the window's
// own or an assistant's) is reconciled by it into the store: part state,
// summary (its saved state with it), meshes, and the notices saying who changed what.
import { assistantActivated } from "../flows/assistant_switch";
import { errorText, isErrorBody, type ErrorBody } from "../bridge/errors";
import { findSelection, markSelection, type CarriedRef } from "./selection_carry";
import { authoredElsewhere, type ApplyOptions, type BodyRecord, type ModelChangedEvent, type ModelSummary, type SavedElsewhereListener } from "../bridge/model_source";
import type { Unlisten } from "../bridge/host";
import type { EntityRef, UiStore } from "../store/ui_store";
import { bodyKey } from "../store/body_keys";
import { plural } from "../flows/flows";
import { displayNameOf, windowWords } from "./catalogue";
import { busyRows, kPartRow, regenBusy } from "./regen_busy";
import {
  changeSummary,
  featuresOf,
  partSummary,
  reportBodies,
  reportFeatures,
  type PartDocument,
  type PartReport,
  type PartStateRecord,
} from "./part_state";

/** What the controller needs of the bridge; a source without modeling has none of it. */
export interface PartSource {
  newPart(name: string): Promise<unknown>;
  getDocument(modelId: string): Promise<unknown>;
  applyOperations(modelId: string, ops: unknown[], options?: ApplyOptions): Promise<unknown>;
  rebuildPart?(modelId: string, force?: boolean): Promise<unknown>;
  undo(modelId: string): Promise<unknown>;
  redo(modelId: string): Promise<unknown>;
  solveSketch?(modelId: string, sketch: unknown, dragged?: unknown): Promise<unknown>;
  editSketch?(modelId: string, sketch: unknown, edits: unknown[]): Promise<unknown>;
  onModelChanged?(handler: (e: ModelChangedEvent) => void): Unlisten;
}

export interface PartMeshes {
  loadPartMeshes(modelId: string, bodies: BodyRecord[], options?: { force?: boolean; quiet?: boolean; fit?: boolean; beforeDraw?: () => void }): Promise<boolean>;
}

/** Geometry of the viewport selection that feature forms turn into picks. */
export interface SelectionGeometry {
  edgePolyline(bodyKey: string, edgeId: number): Array<[number, number, number]> | null;
  facePoint(bodyKey: string, faceId: number): [number, number, number] | null;
  ids?(bodyKey: string, kind: "face" | "edge"): number[];
}

export interface PartControllerDeps {
  store: UiStore;
  source: PartSource;
  meshes: PartMeshes;
  viewportReady?: () => boolean;
  selectionGeometry?: SelectionGeometry | null;
  /** The page's own solver for sources without one. */
  clientSolve?: (sketch: unknown, dragged: unknown) => unknown;
  now?: () => number;
}

export interface MappedError {
  message: string;
  code: string;
  featureId?: string;
  opIndex?: number;
}

export type ApplyResult = { ok: true; state: PartStateRecord } | { ok: false; error: MappedError };
export type PreviewResult = { report: PartReport; document: PartDocument } | { ok: false; error: MappedError } | null;

interface PreviewQueue {
  running: boolean;
  next: { ops: unknown[]; resolve: (r: PreviewResult) => void } | null;
  active: boolean;
  /** Counts the ends of previews: an answer that arrives after its preview was ended is stale. */
  ended: number;
}

const kOwnRevisionLimit = 500;
const kOwnRevisionKeep = 250;
const kOwnGraceMs = 50;

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function asState(value: unknown): PartStateRecord & { summary?: ModelSummary; modelId?: string } {
  const v = (value ?? {}) as Record<string, unknown>;
  const document = (v.document && typeof v.document === "object" ? v.document : {}) as PartDocument;
  const report = (v.report && typeof v.report === "object" ? v.report : { revision: 0 }) as PartReport;
  if (typeof report.revision !== "number") report.revision = 0;
  return { ...(v as object), document, report } as PartStateRecord & { summary?: ModelSummary; modelId?: string };
}

/** The page's form of a refused command: ids taken from the body or its JSON hint, the feature named. */
export function mapError(error: unknown, document?: PartDocument | null): MappedError {
  const body: ErrorBody = isErrorBody(error) ? error : { code: "internal", message: errorText(error) };
  let message = body.message;
  let featureId = typeof body.featureId === "string" ? body.featureId : undefined;
  let opIndex = typeof body.opIndex === "number" ? body.opIndex : undefined;
  if (typeof body.hint === "string" && body.hint !== "") {
    let parsed: unknown = undefined;
    try {
      parsed = JSON.parse(body.hint);
    } catch {
      parsed = undefined;
    }
    const p = parsed as Record<string, unknown> | undefined;
    if (p && typeof p === "object" && !Array.isArray(p) && ("featureId" in p || "opIndex" in p)) {
      if (featureId === undefined && typeof p.featureId === "string") featureId = p.featureId;
      if (opIndex === undefined && typeof p.opIndex === "number") opIndex = p.opIndex;
    } else message = `${message} (${body.hint})`;
  }
  const features = featuresOf(document);
  message = windowWords(message, features);
  if (featureId !== undefined && features.some((f) => f.id === featureId)) {
    const name = displayNameOf(features, featureId);
    if (!message.includes(name)) message = `${name}: ${message}`;
  }
  const out: MappedError = { message, code: body.code };
  if (featureId !== undefined) out.featureId = featureId;
  if (opIndex !== undefined) out.opIndex = opIndex;
  return out;
}

function extends_(oldBox: { min: number[]; max: number[] }, newBox: { min: number[]; max: number[] }): boolean {
  const extent = Math.max(...[0, 1, 2].map((i) => oldBox.max[i]! - oldBox.min[i]!));
  const limit = extent / 2;
  return [0, 1, 2].some((i) => oldBox.min[i]! - newBox.min[i]! > limit || newBox.max[i]! - oldBox.max[i]! > limit);
}

export class PartController {
  private ownEdits = new Map<string, number>();
  private ownRevisions = new Set<string>();
  private creating = 0;
  private previews = new Map<string, PreviewQueue>();
  private unlisten: Unlisten | null = null;
  /** Per model, the selection set aside while a preview's meshes are shown (their ids name other entities). */
  private held = new Map<string, CarriedRef[]>();
  /** The folder last used for file proposals. */
  lastFolder: string | null = null;
  private savedElsewhere = new Set<SavedElsewhereListener>();

  constructor(private deps: PartControllerDeps) {}

  private get store() {
    return this.deps.store;
  }
  private now() {
    return (this.deps.now ?? Date.now)();
  }

  /** Starts listening to model changes; returns the unsubscribe function. */
  start(): Unlisten {
    if (!this.unlisten && this.deps.source.onModelChanged) {
      this.unlisten = this.deps.source.onModelChanged((e) => this.onModelChanged(e));
    }
    return () => this.stop();
  }

  stop(): void {
    this.unlisten?.();
    this.unlisten = null;
  }

  private queue(modelId: string): PreviewQueue {
    let q = this.previews.get(modelId);
    if (!q) {
      q = { running: false, next: null, active: false, ended: 0 };
      this.previews.set(modelId, q);
    }
    return q;
  }

  isPreviewActive(modelId: string): boolean {
    return this.previews.get(modelId)?.active ?? false;
  }

  private recordOwn(modelId: string, revision: number): void {
    const key = `${modelId}@${revision}`;
    this.ownRevisions.delete(key);
    this.ownRevisions.add(key);
    if (this.ownRevisions.size > kOwnRevisionLimit) {
      const keep = [...this.ownRevisions].slice(-kOwnRevisionKeep);
      this.ownRevisions = new Set(keep);
    }
  }

  ownRevisionCount(): number {
    return this.ownRevisions.size;
  }

  private summaryOf(modelId: string): ModelSummary | undefined {
    return this.store.getState().models.find((m) => m.modelId === modelId);
  }

  private partModel(modelId?: string | null): ModelSummary | null {
    const id = modelId ?? this.store.getState().activeModelId;
    const m = id ? this.summaryOf(id) : undefined;
    return m && m.kind === "part" ? m : null;
  }

  /** Takes a part state into the store; `own` says whether this window caused it. */
  adoptPart(modelId: string, state: PartStateRecord, summary: ModelSummary | null | undefined, own: boolean, source?: string | null, keepsSavedState = false): void {
    const s = this.store.getState();
    const previous = s.parts[modelId] as PartStateRecord | undefined;
    const prevRevision = previous?.report?.revision;
    const revision = state.report.revision;
    if (prevRevision !== undefined && prevRevision > revision) return;
    const current = this.summaryOf(modelId);
    const next = summary ?? partSummary(modelId, state, current);

    if (prevRevision !== undefined && prevRevision === revision) {
      if (current) {
        const patch: Partial<ModelSummary> = {};
        for (const k of ["sourcePath", "name", "dirty", "originPath"] as const) {
          if (next[k] !== undefined && next[k] !== current[k]) (patch as Record<string, unknown>)[k] = next[k];
        }
        if (Object.keys(patch).length) s.updateModel({ ...current, ...patch });
      }
      return;
    }
    // An answer carries no saved state: its event brings the shell's summary. Until then a new revision is
    // unsaved, as the shell counts every commit but a rebuild of a saved part.
    if (!summary && current) next.dirty = keepsSavedState || prevRevision === undefined ? current.dirty : true;

    s.setPart(modelId, state);
    const newBodies = next.bodies ?? [];
    let fit = !current;
    if (current) {
      const hadBodies = (current.bodies ?? []).length > 0;
      if (!hadBodies && newBodies.length > 0) fit = true;
      else if (hadBodies && current.bbox && next.bbox && extends_(current.bbox, next.bbox)) fit = true;
    }
    const before = s.activeModelId;
    if (current) s.updateModel(next);
    else s.addModel(next);

    const features = featuresOf(state.document);
    const ids = new Set(features.map((f) => f.id));
    const after = this.store.getState();
    if (after.featureEditor?.modelId === modelId && after.featureEditor.featureId && !ids.has(after.featureEditor.featureId)) after.closeFeatureEditor();
    if (after.activeModelId === modelId && after.selectedFeatureId && !ids.has(after.selectedFeatureId)) after.setSelectedFeature(null);

    const q = this.previews.get(modelId);
    if (q) q.active = false;
    // The selection follows the change: carried by where its entities lie into the new meshes.
    const geo = this.deps.selectionGeometry;
    const carried = this.held.get(modelId) ?? (geo ? markSelection(this.modelSelection(modelId), geo) : []);
    this.held.delete(modelId);
    // The carried selection is placed once the new bodies are in the view and before their first frame, so that
    // frame shows it; a load that never reaches the view places it when it ends, onto whatever is shown.
    let placed = carried.length === 0;
    const place = () => {
      if (placed) return;
      placed = true;
      this.placeSelection(modelId, carried, true);
    };
    const loaded = this.deps.meshes.loadPartMeshes(modelId, newBodies, placed ? { fit } : { fit, beforeDraw: place }).catch(() => false);
    if (!placed) void loaded.then(place);

    const failing = new Set(
      reportFeatures(previous?.report)
        .filter((f) => f.status === "error")
        .map((f) => `${f.id}\n${f.message ?? ""}`),
    );
    for (const f of reportFeatures(state.report)) {
      if (f.status !== "error" || failing.has(`${f.id}\n${f.message ?? ""}`)) continue;
      after.pushToast({
        kind: "error",
        title: `Rebuild error in ${displayNameOf(features, f.id)}`,
        // The report is outside input: a message that is no text is shown as it came.
        message: typeof f.message === "string" && f.message !== "" ? windowWords(f.message, features) : f.message || "The feature failed to regenerate; later features were skipped.",
        timeoutMs: 9000,
      });
    }

    const author = typeof source === "string" && source.trim() !== "" ? source.trim() : "AI assistant";
    if (!own) {
      const change = changeSummary(previous?.document, state.document);
      if (change.items.length > 0 || !previous) {
        const items = change.items;
        after.setExternalEdit({
          modelId,
          at: this.now(),
          author,
          summary: items.slice(0, 4).join(", ") + (items.length > 4 ? ", …" : ""),
          featureIds: change.featureIds,
          revision,
        });
        const name = next.name;
        const title = previous ? `${author} updated ${name} (${plural(items.length, "change", "changes")})` : `${author} created ${name}`;
        // A new part's one item repeats the title; its message says what the part holds instead.
        const params = state.document.parameters?.length ?? 0;
        const message = previous
          ? items.slice(0, 3).join(" · ") + (items.length > 3 ? ` · +${items.length - 3} more` : "")
          : [plural(features.length, "feature", "features"), ...(params > 0 ? [plural(params, "parameter", "parameters")] : [])].join(" · ");
        const toast = { title, message, ...(items.length > 3 ? { details: items } : {}) };
        // A part the assistant made takes the window's place: said so, with the way back.
        if (!current) assistantActivated(this.store, modelId, before, author, toast);
        else after.pushToast({ kind: "info", ...toast });
      }
    } else if (this.store.getState().externalEdit?.modelId === modelId) {
      // The user's own change comes after the assistant's: the history's notice of it is past.
      after.setExternalEdit(null);
    }

    const errors = reportFeatures(state.report).filter((f) => f.status === "error").length;
    const kernelMs = reportFeatures(state.report).reduce((sum, f) => sum + (typeof f.ms === "number" ? f.ms : 0), 0);
    const name = next.name;
    if (errors > 0) after.setStatus({ state: "error", message: `${name}: ${plural(errors, "feature error", "feature errors")}`, kernelMs }, modelId);
    else after.setStatus({ state: "ready", message: `${name} rebuilt (revision ${revision}${own ? "" : ` · ${author}`})`, kernelMs }, modelId);
  }

  private modelSelection(modelId: string): EntityRef[] {
    const prefix = `${modelId}/`;
    return this.store.getState().selection.filter((r) => r.bodyId.startsWith(prefix));
  }

  /** Sets the model's part of the selection to what of `carried` the meshes shown now still hold. */
  private placeSelection(modelId: string, carried: CarriedRef[], hint: boolean): void {
    const geo = this.deps.selectionGeometry;
    if (!geo) return;
    const prefix = `${modelId}/`;
    const { kept, lost } = findSelection(carried, geo);
    const s = this.store.getState();
    s.setSelection([...s.selection.filter((r) => !r.bodyId.startsWith(prefix)), ...kept]);
    if (lost > 0 && hint) {
      const what = lost === 1 ? "1 selected entity" : `${lost} selected entities`;
      const message = `Selection cleared of ${what}: the change reshaped ${lost === 1 ? "it" : "them"}; select again to continue`;
      s.setStatus({ state: "idle", message });
      // The notice is about that selection only: the user's next selection
      // (or another model shown) makes it old news, and it goes.
      const stop = this.store.subscribe((now, before) => {
        if (now.selection === before.selection && now.activeModelId === before.activeModelId) return;
        stop();
        if (now.status.message === message) now.setStatus({ message: "Ready" });
      });
    }
  }

  /** Before a preview's meshes are shown: its entity ids would name other edges, so the selection waits aside. */
  private holdSelection(modelId: string): void {
    const geo = this.deps.selectionGeometry;
    if (!geo || this.held.has(modelId)) return;
    const refs = this.modelSelection(modelId);
    this.held.set(modelId, markSelection(refs, geo));
    if (refs.length > 0) {
      const prefix = `${modelId}/`;
      this.store.getState().setSelection(this.store.getState().selection.filter((r) => !r.bodyId.startsWith(prefix)));
    }
  }

  /**
   * Listens for an assistant's save of a part to a file other than the one the window names (its first file
   * included): Save writes there from then on, so the window must say so. `shownName` is the name the part
   * had in the window before (the shell renames a part saved under another file's name).
   */
  onSavedElsewhere(listener: SavedElsewhereListener): Unlisten {
    this.savedElsewhere.add(listener);
    return () => this.savedElsewhere.delete(listener);
  }

  /** A change the shell announced; assembly changes belong to the assembly controller. */
  onModelChanged(e: ModelChangedEvent): void {
    if (!e || typeof e.modelId !== "string") return;
    if (e.kind === "assembly" || e.summary?.kind === "assembly") return;
    const known = !!this.summaryOf(e.modelId);
    if (!known && !(this.deps.viewportReady?.() ?? true)) return;
    const revision = (e.report as PartReport | undefined)?.revision ?? e.summary?.revision;
    // The shell names an author only for changes that came through the control server; a change without
    // one was made by this window (through any of its commands) or by the shell itself, never by an assistant.
    const own =
      !authoredElsewhere(e.source) ||
      (this.ownEdits.get(e.modelId) ?? 0) > 0 ||
      (revision !== undefined && this.ownRevisions.has(`${e.modelId}@${revision}`)) ||
      (!known && this.creating > 0);
    const savedTo = typeof e.savedPath === "string" && e.savedPath !== "" && e.savedPath !== (this.summaryOf(e.modelId)?.sourcePath ?? null) ? e.savedPath : null;
    const author = authoredElsewhere(e.source) ? e.source!.trim() : "AI assistant";
    const shownName = this.summaryOf(e.modelId)?.name ?? e.summary?.name ?? "";
    const take = (state: PartStateRecord) => {
      this.adoptPart(e.modelId, state, e.summary ?? null, own, e.source ?? null);
      if (savedTo && this.summaryOf(e.modelId)) for (const l of [...this.savedElsewhere]) l(e.modelId, savedTo, author, shownName);
    };
    if (e.document && e.report) take(asState(e));
    else
      this.deps.source.getDocument(e.modelId).then(
        (answer) => take(asState(answer)),
        () => undefined,
      );
  }

  /**
   * Runs one of the window's own commands; the count stays raised 50 ms past the answer. `keepsSavedState`:
   * the command changes what the part shows, not what its file holds (a rebuild).
   */
  async runOwn(modelId: string, command: () => Promise<unknown>, rows: string[] = [kPartRow], keepsSavedState = false): Promise<PartStateRecord> {
    this.ownEdits.set(modelId, (this.ownEdits.get(modelId) ?? 0) + 1);
    // A regeneration that keeps the user waiting says so in the status bar and on its history rows.
    const name = this.store.getState().models.find((m) => m.modelId === modelId)?.name ?? "the part";
    const waiting = `Rebuilding ${name}…`;
    const before = this.store.getState().status;
    let marked = false;
    const end = regenBusy.start(modelId, rows, () => {
      marked = true;
      this.store.getState().setStatus({ state: "loading", message: waiting });
    });
    try {
      const answer = asState(await command());
      this.recordOwn(modelId, answer.report.revision);
      this.adoptPart(modelId, answer, answer.summary ?? null, true, null, keepsSavedState);
      return answer;
    } finally {
      end();
      // A refusal leaves no "Rebuilding" behind; an answer has set its own status already.
      if (marked && this.store.getState().status.message === waiting) this.store.getState().setStatus({ state: before.state, message: before.message });
      setTimeout(() => this.ownEdits.set(modelId, Math.max(0, (this.ownEdits.get(modelId) ?? 1) - 1)), kOwnGraceMs);
    }
  }

  private document(modelId: string): PartDocument | undefined {
    return (this.store.getState().parts[modelId] as PartStateRecord | undefined)?.document;
  }

  async apply(modelId: string, ops: unknown[], options: { strict?: boolean; quiet?: boolean } = {}): Promise<ApplyResult> {
    try {
      const state = await this.runOwn(modelId, () => this.deps.source.applyOperations(modelId, ops, { strict: options.strict ?? true }), busyRows(ops));
      return { ok: true, state };
    } catch (error) {
      const mapped = mapError(error, this.document(modelId));
      if (!options.quiet) {
        this.store.getState().pushToast({ kind: "error", title: mapped.code === "bad_request" ? "Invalid change" : "Change rejected", message: mapped.message });
      }
      if (this.isPreviewActive(modelId)) await this.endPreview(modelId);
      return { ok: false, error: mapped };
    }
  }

  /** A dry run; only the newest waiting request survives while one runs. */
  preview(modelId: string, ops: unknown[]): Promise<PreviewResult> {
    const q = this.queue(modelId);
    return new Promise<PreviewResult>((resolve) => {
      if (q.running) {
        q.next?.resolve(null);
        q.next = { ops, resolve };
        return;
      }
      void this.runPreview(modelId, q, ops, resolve);
    });
  }

  private async runPreview(modelId: string, q: PreviewQueue, ops: unknown[], resolve: (r: PreviewResult) => void): Promise<void> {
    q.running = true;
    const ended = q.ended;
    try {
      const answer = asState(await this.deps.source.applyOperations(modelId, ops, { dryRun: true, strict: false }));
      // Ended or committed meanwhile (a slow dry run outlasts the wait for it): showing it now would put a
      // dead preview over the committed meshes and take the selection aside with nothing to give it back.
      if (q.ended !== ended) return resolve(null);
      q.active = true;
      this.holdSelection(modelId);
      void this.deps.meshes.loadPartMeshes(modelId, reportBodies(answer.report), { quiet: true }).catch(() => false);
      resolve({ report: answer.report, document: answer.document });
    } catch (error) {
      resolve({ ok: false, error: mapError(error, this.document(modelId)) });
    } finally {
      q.running = false;
      const next = q.next;
      q.next = null;
      if (next) void this.runPreview(modelId, q, next.ops, next.resolve);
    }
  }

  /** The form commits: a preview still being computed is stale and is never shown; the one shown stays until the commit's meshes replace it. */
  supersedePreview(modelId: string): void {
    const q = this.queue(modelId);
    q.next?.resolve(null);
    q.next = null;
    q.ended++;
  }

  async endPreview(modelId: string): Promise<void> {
    const q = this.queue(modelId);
    this.supersedePreview(modelId);
    for (let i = 0; i < 100 && q.running; i++) await sleep(20);
    q.active = false;
    const state = this.store.getState().parts[modelId] as PartStateRecord | undefined;
    await this.deps.meshes.loadPartMeshes(modelId, reportBodies(state?.report)).catch(() => false);
    const held = this.held.get(modelId);
    this.held.delete(modelId);
    // The committed meshes are back: the selection set aside names their entities again.
    if (held && held.length > 0) this.placeSelection(modelId, held, false);
  }

  async rebuild(modelId?: string | null, force = false): Promise<void> {
    const model = this.partModel(modelId);
    if (!model) return;
    const id = model.modelId;
    const s = this.store.getState();
    const started = this.now();
    s.setStatus({ state: "loading", message: `${force ? "Force rebuilding" : "Rebuilding"} ${model.name}…`, kernelMs: null, clientMs: null });
    try {
      let state: PartStateRecord;
      if (this.deps.source.rebuildPart) {
        state = await this.runOwn(id, () => this.deps.source.rebuildPart!(id, force), [kPartRow], true);
      } else {
        state = asState(await this.deps.source.getDocument(id));
        this.adoptPart(id, state, null, true, null, true);
        await this.deps.meshes.loadPartMeshes(id, reportBodies(state.report), { force: true });
      }
      const errors = reportFeatures(state.report).filter((f) => f.status === "error").length;
      const name = this.summaryOf(id)?.name ?? model.name;
      this.store.getState().setStatus({
        state: errors ? "error" : "ready",
        message: `${force ? "Force rebuilt" : "Rebuilt"} ${name}${errors ? ` (${plural(errors, "feature error", "feature errors")})` : ""}`,
        clientMs: this.now() - started,
      });
    } catch (error) {
      this.store.getState().pushToast({ kind: "error", title: `Could not rebuild ${model.name}`, message: errorText(error) });
      this.store.getState().setStatus({ state: "error", message: errorText(error) });
    }
  }

  undo(modelId?: string | null): Promise<void> {
    return this.step(modelId, "undo");
  }
  redo(modelId?: string | null): Promise<void> {
    return this.step(modelId, "redo");
  }

  private async step(modelId: string | null | undefined, which: "undo" | "redo"): Promise<void> {
    const model = this.partModel(modelId);
    if (!model) return;
    try {
      await this.runOwn(model.modelId, () => this.deps.source[which](model.modelId));
    } catch (error) {
      const body = isErrorBody(error) ? error : null;
      if (body?.code === "bad_request") this.store.getState().setStatus({ state: "idle", message: body.message });
      else this.store.getState().pushToast({ kind: "error", title: which === "undo" ? "Undo failed" : "Redo failed", message: errorText(error) });
    }
  }

  async newPart(name?: string | null): Promise<string | null> {
    const s = this.store.getState();
    s.setStatus({ state: "loading", message: "Creating part…", kernelMs: null, clientMs: null });
    const count = s.models.filter((m) => m.kind === "part").length;
    this.creating++;
    let answer: PartStateRecord & { summary?: ModelSummary; modelId?: string };
    try {
      answer = asState(await this.deps.source.newPart(name ?? `Part ${count + 1}`));
    } catch (error) {
      this.creating--;
      this.store.getState().pushToast({ kind: "error", title: "Could not create a part", message: errorText(error) });
      this.store.getState().setStatus({ state: "error", message: errorText(error) });
      return null;
    }
    this.creating--;
    const modelId = answer.summary?.modelId ?? answer.modelId ?? "";
    const revision = answer.report.revision;
    this.recordOwn(modelId, revision);
    const st = this.store.getState();
    st.setPart(modelId, { document: answer.document, report: answer.report });
    // A new part holds nothing to lose: it counts as saved until it is changed.
    st.addModel({ ...(answer.summary ?? partSummary(modelId, answer, null)), dirty: false });
    st.setStatus({ state: "ready", message: `Created ${answer.document.name ?? ""}`, kernelMs: null, clientMs: null });
    return modelId;
  }

  /** Adopts a part that the open or recovery flow has already shown. */
  async attachPart(summary: ModelSummary): Promise<void> {
    try {
      const state = asState(await this.deps.source.getDocument(summary.modelId));
      const s = this.store.getState();
      s.setPart(summary.modelId, { document: state.document, report: state.report });
      s.setShownMeshes(summary.bodies.map((b) => [bodyKey(summary.modelId, b.bodyId), b.meshPath]));
    } catch (error) {
      this.store.getState().pushToast({ kind: "error", title: `Could not read ${summary.name}`, message: errorText(error) });
    }
  }

  async solveSketch(modelId: string, sketch: unknown, dragged: unknown = null): Promise<unknown> {
    if (this.deps.source.solveSketch) return this.deps.source.solveSketch(modelId, sketch, dragged);
    if (this.deps.clientSolve) return this.deps.clientSolve(sketch, dragged);
    throw { code: "unsupported", message: "no sketch solver" };
  }

  editSketch(modelId: string, sketch: unknown, edits: unknown[]): Promise<unknown> {
    if (!this.deps.source.editSketch) return Promise.reject({ code: "unsupported", message: "no sketch editing" });
    return this.deps.source.editSketch(modelId, sketch, edits);
  }

  private selected(kind: "edge" | "face", modelId?: string | null) {
    const prefix = modelId ? `${modelId}/` : null;
    return this.store
      .getState()
      .selection.filter((e) => e.kind === kind && typeof e.id === "number" && (!prefix || e.bodyId.startsWith(prefix)));
  }

  /** Polylines of the selected edges with their bodies. */
  selectedEdgePoints(modelId?: string | null): Array<{ bodyId: string; points: Array<[number, number, number]> }> {
    const geo = this.deps.selectionGeometry;
    if (!geo) return [];
    const out: Array<{ bodyId: string; points: Array<[number, number, number]> }> = [];
    for (const e of this.selected("edge", modelId)) {
      const points = geo.edgePolyline(e.bodyId, e.id!);
      if (points && points.length) out.push({ bodyId: e.bodyId, points });
    }
    return out;
  }

  /** Sample points of the selected faces with their bodies. */
  selectedFacePoints(modelId?: string | null): Array<{ bodyId: string; faceId: number; point: [number, number, number] }> {
    const geo = this.deps.selectionGeometry;
    if (!geo) return [];
    const out: Array<{ bodyId: string; faceId: number; point: [number, number, number] }> = [];
    for (const e of this.selected("face", modelId)) {
      const point = geo.facePoint(e.bodyId, e.id!);
      if (point) out.push({ bodyId: e.bodyId, faceId: e.id!, point });
    }
    return out;
  }
}
