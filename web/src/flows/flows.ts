// The shell's flows around unsaved work: closing a model, quitting, updating
// with dirty models, and the texts they show. Each flow waits for one answer
// at a time and saves models one after another, never in parallel.
import { errorText } from "../bridge/errors";
import type { ModelSummary } from "../bridge/model_source";
import { isModelDirty, leaveAnySketch, leaveSketchOf, type UiStore } from "../store/ui_store";

export type PromptAnswer = "save" | "discard" | "cancel";

export interface PromptRequest {
  names: string[];
  /** The kinds of the named models, in the same order; parts when left out. */
  kinds?: Array<ModelSummary["kind"]>;
  quitting: boolean;
  title?: string;
  /** What became of models the question named before (closed while it was up). */
  notes?: string[];
}

/**
 * A question that follows the models while it is up: the listener hears the question as it stands after every
 * change of the store that changes it; a question with no names left needs no answer (Save All of nothing).
 */
export interface LivePrompt {
  subscribe(listener: (request: PromptRequest) => void): () => void;
}

export interface ShellDeps {
  store: UiStore;
  /**
   * Closes a model in the shell. `answered` is the revision the user's answer covers (chosen not to be saved, saved,
   * or shown without changes): the shell keeps for recovery a model changed past it, and answers `{ kept }` then.
   */
  closeModel(modelId: string, answered?: number): Promise<unknown>;
  /**
   * Ends the close. `answered` is the revision of each open model that the answers cover (saved, shown without
   * changes, or chosen not to be saved): the shell keeps for recovery a model changed past it after the last look.
   */
  confirmClose(answered: Record<string, number>): Promise<void>;
  cancelClose(): Promise<void>;
  recoveryRemove(modelId: string): Promise<void>;
  /** The unsaved-changes prompt; `live` keeps it to the models as they are while it is up. */
  prompt(request: PromptRequest, live?: LivePrompt): Promise<PromptAnswer>;
  /** Saves by kind through its controller: the revision the file holds, null when the save failed or was cancelled. */
  saveModel(model: ModelSummary): Promise<number | null>;
  /** The shell's summaries of the open models now, which know of changes whose events are still on their way. */
  openModels?(): Promise<ModelSummary[]>;
  removeBodies(modelId: string): void;
  clearAutosave(modelId: string): void;
}

export function promptTexts(request: PromptRequest): { title: string; lines: string[]; primary: string } {
  const title = request.title ?? (request.quitting ? "Quit with unsaved changes?" : "Close with unsaved changes?");
  const one = request.names.length === 1;
  const lines = one
    ? [`Do you want to save the changes to ${request.names[0]}?`]
    : [(request.kinds ?? []).every((k) => k === "part") ? "These parts have unsaved changes:" : "These documents have unsaved changes:", ...request.names];
  lines.push(...(request.notes ?? []));
  lines.push("Your changes are lost if you don't save them.");
  return { title, lines, primary: one ? "Save" : "Save All" };
}

export function dirtyModels(store: UiStore): ModelSummary[] {
  const s = store.getState();
  return s.models.filter((m) => isModelDirty(m));
}

/** Closes one model; true when it is gone. */
export async function requestCloseModel(deps: ShellDeps, modelId: string): Promise<boolean> {
  const { store } = deps;
  if (!store.getState().models.some((m) => m.modelId === modelId)) return true;
  // A changed sketch of the part is unsaved work too: left first (confirmed, it is a change the part's own
  // question then asks to save), or the close stops.
  if (!(await leaveSketchOf(store, modelId))) return false;
  const model = store.getState().models.find((m) => m.modelId === modelId);
  if (!model) return true;
  // The revision the user's answer covers. An assistant's change made while the question is up, or one whose
  // announcement is still on its way, is past it: the shell keeps that for recovery as the model goes.
  let answered = model.revision ?? 0;
  if (isModelDirty(model)) {
    const answer = await deps.prompt({ names: [model.name], quitting: false });
    if (answer === "cancel") return false;
    if (answer === "save") {
      const written = await deps.saveModel(model);
      if (written === null) return false;
      answered = written;
    }
  }
  let kept = false;
  try {
    const closed = await deps.closeModel(modelId, answered);
    kept = typeof closed === "object" && closed !== null && "kept" in closed;
  } catch (error) {
    store.getState().setStatus({ state: "error", message: `Close failed: ${errorText(error)}` });
    store.getState().pushToast({ kind: "error", title: `Could not close ${model.name}`, message: errorText(error) });
    return false;
  }
  deps.removeBodies(modelId);
  const wasActive = store.getState().activeModelId === modelId;
  store.getState().removeModel(modelId);
  deps.clearAutosave(modelId);
  if (!kept) await deps.recoveryRemove(modelId).catch(() => undefined);
  if (wasActive) store.getState().setStatus({ state: "idle", message: closedText(store.getState(), model.name), kernelMs: null, clientMs: null });
  return true;
}

/** The status after the active document closed: what went, and which document the window shows now. */
export function closedText(state: { activeModelId: string | null; models: ModelSummary[] }, name: string): string {
  const shown = state.models.find((m) => m.modelId === state.activeModelId);
  return shown ? `Closed ${name} · Active: ${shown.name}` : `Closed ${name}`;
}

/** Closes the models in list order, stopping at the first that stays open. */
export async function closeAll(deps: ShellDeps): Promise<boolean> {
  for (const m of deps.store.getState().models.slice()) {
    if (!(await requestCloseModel(deps, m.modelId))) return false;
  }
  return true;
}

/** Models closed with their changes kept for recovery (by an assistant's close), by store: model id → name. */
const keptOnClose = new WeakMap<UiStore, Map<string, string>>();

/** Records that a close kept the model's changes as a recovery snapshot. */
export function noteKeptOnClose(store: UiStore, modelId: string, name: string): void {
  const kept = keptOnClose.get(store) ?? new Map<string, string>();
  kept.set(modelId, name);
  keptOnClose.set(store, kept);
}

/** What the question says of a model it named that has closed since. */
export function closedNote(store: UiStore, model: ModelSummary): string {
  return keptOnClose.get(store)?.has(model.modelId)
    ? `${model.name} was closed meanwhile; its changes are kept as a recovery snapshot, which Vantorel offers when it starts next.`
    : `${model.name} was closed meanwhile.`;
}

const isOpen = (store: UiStore, modelId: string) => store.getState().models.some((m) => m.modelId === modelId);

/**
 * Saves the models one after another, each as the window holds it now; one that has closed since it was asked
 * about is skipped and said so. The models saved; null when a save failed or was cancelled.
 */
async function saveAll(deps: ShellDeps, models: ModelSummary[]): Promise<ModelSummary[] | null> {
  const saved: ModelSummary[] = [];
  for (const asked of models) {
    const shown = deps.store.getState().models.find((m) => m.modelId === asked.modelId);
    if (!shown && !(await stillHeld(deps, asked.modelId))) {
      deps.store.getState().pushToast({ kind: "info", title: `Skipped ${asked.name}`, message: closedNote(deps.store, asked), timeoutMs: 9000 });
      continue;
    }
    const model = shown ? { ...shown, revision: Math.max(shown.revision ?? 0, asked.revision ?? 0) } : asked;
    if ((await deps.saveModel(model)) !== null) {
      saved.push(model);
      continue;
    }
    // A model closed while its save ran has nothing left to save here: the quit goes on without it.
    if (!isOpen(deps.store, asked.modelId) && !(await stillHeld(deps, asked.modelId))) continue;
    return null;
  }
  return saved;
}

/** Whether the shell still holds the model (the page may not have heard of a close yet, or of an open). */
async function stillHeld(deps: ShellDeps, modelId: string): Promise<boolean> {
  if (!deps.openModels) return isOpen(deps.store, modelId);
  try {
    const held = await deps.openModels();
    return Array.isArray(held) && held.some((m) => m && m.modelId === modelId);
  } catch {
    return true;
  }
}

/**
 * The recovery snapshots of models the user answered for: saved, their work is in their files; not saved,
 * the user chose to lose it. The shell may have kept one past the exit (when the view stopped), which the
 * next start would offer otherwise. What the user was never asked about (a model an assistant closed) stays.
 */
async function dropAnswered(deps: ShellDeps, models: ModelSummary[]): Promise<void> {
  for (const m of models) {
    deps.clearAutosave(m.modelId);
    await deps.recoveryRemove(m.modelId).catch(() => undefined);
  }
}

interface LookNow {
  unsaved: ModelSummary[];
  /** The revision of every open model at this look, the shell's where it answered. */
  revisions: Map<string, number>;
}

/**
 * The models with unsaved changes now. The page's view lags the shell's by the events on their way: where the
 * shell answers, a model it holds saved is saved (its file holds its revision), and a model it holds changed is
 * changed when the page has not seen that revision yet (an assistant's change) or its file does not hold it. A
 * new model the page has shown clean since it was made stays clean.
 */
async function unsavedNow(deps: ShellDeps): Promise<LookNow> {
  const dirty = dirtyModels(deps.store);
  const revisions = new Map(deps.store.getState().models.map((m) => [m.modelId, m.revision ?? 0]));
  if (!deps.openModels) return { unsaved: dirty, revisions };
  let held: ModelSummary[];
  try {
    held = await deps.openModels();
  } catch {
    return { unsaved: dirty, revisions };
  }
  const byId = new Map((Array.isArray(held) ? held : []).filter((m) => m && typeof m.modelId === "string").map((m) => [m.modelId, m]));
  for (const m of byId.values()) revisions.set(m.modelId, m.revision ?? 0);
  const out = dirty.filter((m) => byId.get(m.modelId)?.dirty !== false);
  const shown = deps.store.getState().models;
  for (const m of byId.values()) {
    if (out.some((o) => o.modelId === m.modelId) || !isModelDirty(m)) continue;
    const seen = shown.find((s) => s.modelId === m.modelId);
    if (seen && (seen.revision ?? 0) === (m.revision ?? 0) && !m.sourcePath) continue;
    out.push(seen ? { ...seen, revision: m.revision ?? 0 } : m);
  }
  return { unsaved: out, revisions };
}

/**
 * Asks about the models with unsaved changes until none is left unanswered: a model changed while the question
 * was up (an assistant's edit) is in no file unless it is asked about too, so after each answer and its saves
 * the changed models are taken again. A model the user chose not to save is not asked about again: the answers
 * cover it at the revision it had when asked, every other model at its revision at the last look. None: cancelled.
 */
async function answerUnsaved(deps: ShellDeps, title?: string): Promise<Record<string, number> | null> {
  // The open sketch's changes live only in the page until confirmed: asked about first, so that a confirmed
  // sketch is asked about with the rest of its part's changes.
  if (!(await leaveAnySketch(deps.store))) return null;
  const discarded = new Map<string, number>();
  for (;;) {
    const look = await unsavedNow(deps);
    const asked = new AskedNow(deps.store, look, discarded);
    const dirty = asked.models();
    if (dirty.length === 0) return Object.fromEntries([...look.revisions, ...discarded]);
    const request = (models: ModelSummary[]): PromptRequest => ({
      names: models.map((m) => m.name),
      kinds: models.map((m) => m.kind),
      quitting: true,
      ...(title ? { title } : {}),
      ...(asked.notes().length ? { notes: asked.notes() } : {}),
    });
    // The answer covers the models the question showed last, each at the revision it had when the question first
    // named it; a change the question never showed is asked about next, or kept by the shell.
    let shownModels = dirty;
    const shownAt = new Map(dirty.map((m) => [m.modelId, m.revision ?? 0]));
    const live: LivePrompt = {
      subscribe: (listener) => {
        let shown = dirty.map((m) => m.modelId).join("\n") + "\n";
        return deps.store.subscribe(() => {
          const models = asked.models();
          const key = models.map((m) => m.modelId).join("\n") + "\n" + asked.notes().join("\n");
          if (key === shown) return;
          shown = key;
          shownModels = models;
          for (const m of models) if (!shownAt.has(m.modelId)) shownAt.set(m.modelId, m.revision ?? 0);
          listener(request(models));
        });
      },
    };
    const answer = await deps.prompt(request(dirty), live);
    const answered = shownModels;
    if (answer === "cancel") return null;
    let covered = answered;
    if (answer === "save") {
      const saved = await saveAll(deps, answered);
      if (!saved) return null;
      covered = saved;
    }
    if (answer === "discard") {
      covered = answered.filter((m) => isOpen(deps.store, m.modelId) || !asked.wasShown(m.modelId));
      // A model that joined the question while it was up (an assistant's change) may have joined just before the
      // click: the answer covers it only as it was at the look, so the shell keeps its change for recovery.
      const joined = (m: ModelSummary) => !dirty.some((d) => d.modelId === m.modelId);
      for (const m of covered) {
        discarded.set(m.modelId, joined(m) ? (look.revisions.get(m.modelId) ?? 0) : (shownAt.get(m.modelId) ?? look.revisions.get(m.modelId) ?? m.revision ?? 0));
      }
      covered = covered.filter((m) => !joined(m));
    }
    await dropAnswered(deps, covered);
  }
}

/**
 * The models the open question names as they are now: those of the last look that are still open and not saved
 * since, then every other open model that has unsaved changes now (an assistant's edit while the question is up),
 * in the window's list order; models the user chose not to save are not named again.
 */
class AskedNow {
  private readonly looked: Map<string, ModelSummary>;
  private readonly atLook: Map<string, { revision: number; dirty: boolean }>;
  private readonly shownAtLook: Set<string>;
  private readonly gone = new Map<string, ModelSummary>();

  constructor(
    private readonly store: UiStore,
    look: LookNow,
    private readonly discarded: Map<string, number>,
  ) {
    const s = store.getState();
    this.looked = new Map(look.unsaved.map((m) => [m.modelId, m]));
    this.atLook = new Map(s.models.map((m) => [m.modelId, { revision: m.revision ?? 0, dirty: isModelDirty(m) }]));
    this.shownAtLook = new Set(s.models.map((m) => m.modelId));
  }

  models(): ModelSummary[] {
    const s = this.store.getState();
    const out: ModelSummary[] = [];
    for (const m of s.models) {
      if (this.discarded.has(m.modelId)) continue;
      const looked = this.looked.get(m.modelId);
      // The look weighed what the shell knows; the page's view since then is what has changed.
      const seen = this.atLook.get(m.modelId);
      const since = !seen || seen.revision !== (m.revision ?? 0) || seen.dirty !== isModelDirty(m);
      if (!since) {
        if (looked) out.push(looked);
      } else if (isModelDirty(m)) out.push(looked ? { ...m, revision: Math.max(m.revision ?? 0, looked.revision ?? 0) } : m);
    }
    for (const m of this.looked.values()) {
      if (this.shownAtLook.has(m.modelId)) {
        if (!s.models.some((x) => x.modelId === m.modelId)) this.gone.set(m.modelId, m);
      } else if (!this.discarded.has(m.modelId) && !out.some((x) => x.modelId === m.modelId)) out.push(m);
    }
    return out;
  }

  /** Whether the window showed the model when the question was asked. */
  wasShown(modelId: string): boolean {
    return this.shownAtLook.has(modelId);
  }

  notes(): string[] {
    return [...this.gone.values()].map((m) => closedNote(this.store, m));
  }
}

/** Answers the shell's close request: confirm once nothing unsaved is lost, else cancel. */
export async function quitFlow(deps: ShellDeps): Promise<"confirmed" | "cancelled"> {
  const answered = await answerUnsaved(deps);
  if (!answered) {
    await deps.cancelClose();
    return "cancelled";
  }
  await deps.confirmClose(answered);
  return "confirmed";
}

/** Before an update is installed: true when it may go on. */
export async function updateWithUnsaved(deps: ShellDeps): Promise<boolean> {
  return (await answerUnsaved(deps, "Update with unsaved changes?")) !== null;
}

/** The window title of the active model. */
export function windowTitle(store: UiStore, appName = "Vantorel"): string {
  const s = store.getState();
  const model = s.models.find((m) => m.modelId === s.activeModelId);
  if (!model) return appName;
  return `${isModelDirty(model) ? "• " : ""}${model.name} — ${appName}`;
}

/** A panel's width: 200–520 px and, where the window allows, leaving the viewport 320 px. */
export function panelWidth(requested: number, windowWidth: number, otherPanel: number): number {
  return Math.min(Math.max(200, Math.min(520, windowWidth - otherPanel - 320)), Math.max(200, requested));
}

export function durationText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return "—";
  return ms < 1000 ? `${ms.toFixed(1)} ms` : `${(ms / 1000).toFixed(2)} s`;
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Dependents of a feature: later or earlier features whose JSON names it or a dependent found before them. */
export function featureDependents(features: Array<{ id: string } & Record<string, unknown>>, featureId: string): string[] {
  const named = new Set([featureId]);
  const found: string[] = [];
  for (const f of features) {
    if (f.id === featureId) continue;
    const text = JSON.stringify(f);
    for (const id of named) {
      if (text.includes(JSON.stringify(id))) {
        found.push(f.id);
        named.add(f.id);
        break;
      }
    }
  }
  return found;
}
