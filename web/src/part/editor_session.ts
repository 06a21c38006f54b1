// One open feature editor: it holds the draft, restarts a 250 ms preview
// timer on every change, keeps only the newest preview's answer, guards the
// commit, and never leaves a preview behind when it closes.
import type { UiStore } from "../store/ui_store";
import type { FeatureLike } from "./catalogue";
import { awaitsPicks, commitPlan, defaultDraft, draftOperations, previewStatus, selectionFilterFor, type Draft, type PreviewStatus } from "./feature_editor";
import type { ApplyResult, PreviewResult } from "./part_controller";
import type { PartDocument, PartReport, PartStateRecord } from "./part_state";

export interface EditorController {
  apply(modelId: string, ops: unknown[], options?: { strict?: boolean; quiet?: boolean }): Promise<ApplyResult>;
  preview(modelId: string, ops: unknown[]): Promise<PreviewResult>;
  endPreview(modelId: string): Promise<void>;
  supersedePreview?(modelId: string): void;
}

export interface EditorRequest {
  modelId: string;
  type: string;
  featureId?: string | null;
  after?: string | null;
  then?: unknown;
  initial?: Draft | null;
}

export const kPreviewDelayMs = 250;

export class FeatureEditorSession {
  draft: Draft;
  status: PreviewStatus = { state: "idle" };
  commitError: string | null = null;
  committing = false;
  live = true;
  previewReport: PartReport | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastOps = "[]";
  private previewShown = false;
  private sequence = 0;
  private closed = false;
  private savedFilter: { value: string; set: string } | null = null;
  private attached = false;
  private listeners = new Set<() => void>();

  constructor(
    readonly request: EditorRequest,
    private controller: EditorController,
    private store: UiStore,
    private notify: () => void = () => undefined,
    startDraft?: Draft,
  ) {
    const part = this.part();
    const stored = request.featureId ? this.features().find((f) => f.id === request.featureId) : undefined;
    this.draft = structuredClone(stored ?? request.initial ?? startDraft ?? defaultDraft(request.type, { document: part?.document ?? {}, report: part?.report, after: request.after }));
    this.attach();
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Another view of the editor (the on-canvas handle) follows its changes. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private onChange(): void {
    this.notify();
    for (const l of [...this.listeners]) l();
  }

  /** Shown again: sets the form's selection filter and previews the draft. */
  attach(): void {
    if (this.attached || this.closed) return;
    this.attached = true;
    const filter = selectionFilterFor(this.request.type);
    if (filter) {
      this.savedFilter = { value: this.store.getState().selectionFilter, set: filter };
      this.store.getState().setSelectionFilter(filter);
    }
    this.lastOps = "";
    this.schedule();
  }

  /** No longer shown (the panel went away): nothing of the preview or the filter stays behind. */
  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.sequence++;
    this.restoreFilter();
    void this.endShownPreview();
  }

  private restoreFilter(): void {
    const s = this.store.getState();
    if (this.savedFilter && s.selectionFilter === this.savedFilter.set) s.setSelectionFilter(this.savedFilter.value as never);
    this.savedFilter = null;
  }

  private part(): PartStateRecord | undefined {
    return this.store.getState().parts[this.request.modelId] as PartStateRecord | undefined;
  }

  private features(): FeatureLike[] {
    const f = this.part()?.document.features;
    return Array.isArray(f) ? f : [];
  }

  operations(): Record<string, unknown>[] {
    return draftOperations(this.request, this.draft, this.features());
  }

  get blocked(): boolean {
    return this.live && this.status.state === "error" && this.status.blocks;
  }

  /** Sets one key of the draft; an absent value removes it. */
  set(key: string, value: unknown): void {
    const next = { ...this.draft };
    if (value === undefined) delete next[key];
    else next[key] = value;
    this.replace(next);
  }

  replace(draft: Draft): void {
    this.draft = draft;
    this.commitError = null;
    this.schedule();
    this.onChange();
  }

  setLive(on: boolean): void {
    this.live = on;
    if (!on) {
      if (this.timer) clearTimeout(this.timer);
      this.timer = null;
      this.status = { state: "idle" };
      void this.endShownPreview();
    } else {
      this.lastOps = "";
      this.schedule();
    }
    this.onChange();
  }

  private schedule(): void {
    if (!this.live || this.closed || !this.attached) return;
    const ops = this.operations();
    const text = JSON.stringify(ops);
    if (text === this.lastOps) return;
    this.lastOps = text;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (ops.length === 0 || awaitsPicks(this.draft)) {
      this.status = { state: "idle" };
      this.sequence++;
      void this.endShownPreview();
      return;
    }
    this.status = { state: "busy" };
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.runPreview(ops);
    }, kPreviewDelayMs);
  }

  private async runPreview(ops: unknown[]): Promise<void> {
    const mine = ++this.sequence;
    this.previewShown = true;
    const result = await this.controller.preview(this.request.modelId, ops);
    if (this.closed || mine !== this.sequence || result === null) return;
    const part = this.part();
    this.status = previewStatus(result as never, this.request.featureId, { document: part?.document ?? {}, report: part?.report });
    if (!("ok" in result)) this.previewReport = result.report;
    this.onChange();
  }

  private async endShownPreview(): Promise<void> {
    if (!this.previewShown) return;
    this.previewShown = false;
    await this.controller.endPreview(this.request.modelId);
  }

  /** OK: applies the operations strictly and quietly, then follows up or shows the error. */
  async commit(): Promise<boolean> {
    if (this.committing || this.closed) return false;
    const ops = this.operations();
    if (ops.length === 0 || awaitsPicks(this.draft)) {
      await this.close();
      return true;
    }
    this.committing = true;
    // A preview still waiting or being computed is of the draft being committed: it must not land over the
    // committed meshes once the form has closed.
    const interrupted = this.timer !== null || this.status.state === "busy";
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.sequence++;
    this.controller.supersedePreview?.(this.request.modelId);
    this.onChange();
    const before = this.features();
    const result = await this.controller.apply(this.request.modelId, ops, { strict: true, quiet: true });
    this.committing = false;
    if (!result.ok) {
      this.commitError = result.error.message || "The change was rejected";
      if (interrupted) {
        this.lastOps = "";
        this.schedule();
      }
      this.onChange();
      return false;
    }
    const s = this.store.getState();
    const plan = commitPlan(this.request.modelId, this.request, before, result.state);
    if (plan.select) s.setSelectedFeature(plan.select);
    for (const key of plan.resetVisibility) s.setSketchVisible(key, null);
    this.previewShown = false;
    await this.close(false);
    if (plan.next) {
      const state = result.state as { document: PartDocument; report: PartReport };
      const draft = { ...defaultDraft(plan.next.type, { document: state.document, report: state.report }), ...plan.next.draftPatch };
      this.store.getState().openFeatureEditor({ modelId: this.request.modelId, type: plan.next.type, initial: draft });
    } else if (plan.hint) {
      this.store.getState().setSketchHint({ modelId: this.request.modelId, sketchId: plan.hint });
    }
    return true;
  }

  /** Cancel, or any other close: ends a shown preview, restores the selection filter, closes the store's editor. */
  async close(closeStore = true): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.attached = false;
    this.restoreFilter();
    const s = this.store.getState();
    if (closeStore) s.closeFeatureEditor();
    else if (s.featureEditor?.modelId === this.request.modelId && (s.featureEditor.featureId ?? null) === (this.request.featureId ?? null)) s.closeFeatureEditor();
    await this.endShownPreview();
  }
}
