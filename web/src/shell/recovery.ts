// Crash recovery offered at start, and the periodic recovery snapshots.
import { errorText } from "../bridge/errors";
import type { ModelSummary } from "../bridge/model_source";
import { isModelDirty, type UiStore } from "../store/ui_store";
import { baseName, relativeTime } from "../flows/recent_files";

export interface RecoveryEntry {
  id: string;
  modelId: string;
  name: string;
  sourcePath?: string | null;
  revision: number;
  savedAt: number;
  kind?: "part" | "assembly" | "drawing";
  /** The run that left it ended by a quit that kept it, not by a crash. */
  keptAtQuit?: boolean;
  /** Why recovering it failed in this offer: told beside it, and it is no longer checked. */
  refused?: string;
  /** Another program wrote the snapshot's file since the snapshot's run last read or wrote it. */
  fileChanged?: boolean;
  /** The sketch whose changes, open and not confirmed in its editor, the snapshot holds. */
  openSketch?: string;
}

export interface RecoveryDeps {
  store: UiStore;
  list(): Promise<RecoveryEntry[]>;
  open(id: string): Promise<ModelSummary>;
  discard(id: string | null): Promise<void>;
  /** The first load of the returned model, marked dirty. */
  load(summary: ModelSummary): Promise<void>;
}

export const kRecoveryTitle = "Recover unsaved work";
export const kRecoveryText = "Vantorel did not shut down cleanly last time. These had unsaved changes:";
// Kept past a clean exit is work kept at the quit, or kept when an AI assistant closed a model that had
// unsaved changes (its close asks nobody): the sentence must fit both.
export const kKeptAtQuitText =
  "Vantorel kept your unsaved work for recovery when it quit last time, or when an AI assistant closed a model. These had unsaved changes:";

/** A quit that kept the work is no crash: the crash sentence only when some entry was left by one. */
export function recoveryText(entries: readonly RecoveryEntry[]): string {
  return entries.length > 0 && entries.every((e) => e.keptAtQuit === true) ? kKeptAtQuitText : kRecoveryText;
}
export const kRecoveryNote = "Recovered models open with unsaved changes; save them to keep them. Parts and assemblies are recovered before the drawings made from them.";

/** What a recovered part says of the sketch that was open in its editor. */
export function openSketchNote(sketch: string): string {
  return `${sketch} holds the changes that were open in the sketch editor and not confirmed. Check it, then save.`;
}

export function recoveryLine(entry: RecoveryEntry, now = Date.now(), locale?: string): string {
  const kind = entry.kind === "assembly" ? "Assembly · " : entry.kind === "drawing" ? "Drawing · " : "";
  const source = entry.sourcePath ? baseName(entry.sourcePath) : "Never saved";
  const changed = entry.fileChanged === true ? " · the file changed on disk since" : "";
  const sketch = entry.openSketch ? ` · with ${entry.openSketch} as it was being edited` : "";
  return `${kind}${source} · snapshot ${relativeTime(entry.savedAt, now, locale)} · revision ${entry.revision}${changed}${sketch}`;
}

export function recoverButton(entries: RecoveryEntry[], checked: Set<string>): { label: string; disabled: boolean } {
  const chosen = entries.filter((e) => checked.has(e.id));
  if (entries.length === 1 && chosen.length === 1) return { label: `Recover ${entries[0]!.kind ?? "part"}`, disabled: false };
  if (chosen.length === entries.length && entries.length > 1) return { label: "Recover all", disabled: false };
  return { label: `Recover ${chosen.length} selected`, disabled: chosen.length === 0 };
}

/** Carries the reasons told in this offer over to a new reading of the list. */
export function keepRefusals(left: RecoveryEntry[], told: readonly RecoveryEntry[]): RecoveryEntry[] {
  const reasons = new Map(told.filter((e) => e.refused).map((e) => [e.id, e.refused!]));
  return left.map((e) => (!e.refused && reasons.has(e.id) ? { ...e, refused: reasons.get(e.id)! } : e));
}

/** Recovers the checked entries in list order; returns what is left to offer, a refused one with its reason. */
export async function recoverChecked(deps: RecoveryDeps, entries: RecoveryEntry[], checked: Set<string>): Promise<RecoveryEntry[]> {
  const told = entries.map((e) => ({ ...e }));
  for (const entry of told.filter((e) => checked.has(e.id))) {
    try {
      const summary = await deps.open(entry.id);
      await deps.load({ ...summary, dirty: true });
      // The snapshot took the place of the open model of its file, which had no changes: one model holds a file.
      if (summary.replacedModelId && deps.store.getState().models.some((m) => m.modelId === summary.replacedModelId)) {
        deps.store.getState().removeModel(summary.replacedModelId);
      }
      if (summary.fileChanged === true) {
        // Another program wrote the file after the crash: the recovered work is not that file's, and Save asks.
        deps.store.getState().pushToast({
          kind: "warning",
          title: `Recovered ${summary.name}; ${summary.sourcePath ? baseName(summary.sourcePath) : "its file"} changed on disk`,
          message: `Another program wrote ${summary.sourcePath || "the file"} after the snapshot was taken. Save asks before writing over it; Save As keeps both.`,
          timeoutMs: 12000,
        });
      } else {
        deps.store.getState().pushToast({ kind: "success", title: `Recovered ${summary.name}`, message: "Save it to keep the changes.", timeoutMs: 5000 });
      }
      if (entry.openSketch) deps.store.getState().pushToast({ kind: "info", title: `${entry.openSketch} of ${summary.name}`, message: openSketchNote(entry.openSketch), timeoutMs: 15000 });
    } catch (error) {
      entry.refused = errorText(error);
      deps.store.getState().pushToast({ kind: "error", title: `Could not recover ${entry.name || entry.id}`, message: entry.refused });
    }
  }
  return keepRefusals(await deps.list().catch(() => []), told);
}

export async function discardSnapshots(deps: RecoveryDeps, id: string | null): Promise<RecoveryEntry[]> {
  try {
    await deps.discard(id);
  } catch (error) {
    deps.store.getState().pushToast({ kind: "error", title: "Could not discard the snapshot", message: errorText(error) });
  }
  return deps.list().catch(() => []);
}

/**
 * Snapshots on the preference's interval: a model with unsaved changes is
 * snapshotted when its revision moved since its last snapshot; a model whose
 * changes were saved meanwhile has its snapshot removed.
 */
/** An open sketch's work that is not confirmed: the operations that would confirm it, and its name. */
export interface SketchWork {
  ops: Array<Record<string, unknown>>;
  name: string;
}

export class AutosaveMemory {
  /** What the last snapshot of each model held: its revision, and the open sketch's work when it had some. */
  private taken = new Map<string, string>();
  /** Models whose failed snapshot was told, until one is written again. */
  private told = new Set<string>();

  /**
   * `sketchOf` names the unconfirmed work of a part's open sketch: unsaved work of the part too, so the part's
   * snapshot holds it (a saved part gets one for it alone) and is taken again whenever it changes.
   */
  async tick(
    store: UiStore,
    snapshot: (modelId: string, sketch?: SketchWork) => Promise<void>,
    remove: (modelId: string, savedRevision?: number) => Promise<void>,
    sketchOf: (modelId: string) => SketchWork | null = () => null,
  ): Promise<string[]> {
    const s = store.getState();
    if (!(s.prefs.autosaveSeconds > 0)) return [];
    const done: string[] = [];
    for (const m of s.models) {
      if (m.kind !== "part" && m.kind !== "assembly" && m.kind !== "drawing") continue;
      const revision = m.revision ?? 0;
      const sketch = m.kind === "part" ? sketchOf(m.modelId) : null;
      if (!isModelDirty(m) && !sketch) {
        if (this.taken.has(m.modelId)) {
          this.taken.delete(m.modelId);
          // The revision seen saved: a removal that reaches the shell after a newer change was
          // snapshotted leaves that snapshot.
          await remove(m.modelId, m.revision).catch(() => undefined);
        }
        continue;
      }
      const key = sketch ? `${revision} ${JSON.stringify(sketch)}` : String(revision);
      if (this.taken.get(m.modelId) === key) continue;
      this.taken.set(m.modelId, key);
      try {
        await (sketch ? snapshot(m.modelId, sketch) : snapshot(m.modelId));
        done.push(m.modelId);
        this.told.delete(m.modelId);
      } catch (error) {
        // Forgotten, so that the next tick tries again; told once, since
        // without a snapshot a crash would lose the unsaved changes.
        this.taken.delete(m.modelId);
        if (!this.told.has(m.modelId)) {
          this.told.add(m.modelId);
          s.pushToast({ kind: "error", title: `Could not keep a recovery snapshot of ${m.name}`, message: `${errorText(error)}. Save it to keep its changes: a crash would lose them.` });
        }
      }
    }
    return done;
  }

  clear(modelId: string): void {
    this.taken.delete(modelId);
    this.told.delete(modelId);
  }
}

export interface IntervalTimers {
  every(fn: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
}

/**
 * Runs the snapshot tick every `autosaveSeconds` seconds, re-created when the
 * preference changes and stopped while it is 0.
 */
export function runRecoveryTimer(
  store: UiStore,
  memory: AutosaveMemory,
  snapshot: (modelId: string, sketch?: SketchWork) => Promise<void>,
  remove: (modelId: string, savedRevision?: number) => Promise<void>,
  timers: IntervalTimers = { every: (fn, ms) => setInterval(fn, ms), cancel: (h) => clearInterval(h as ReturnType<typeof setInterval>) },
  sketchOf?: (modelId: string) => SketchWork | null,
): () => void {
  let seconds = -1;
  let handle: unknown = null;
  const follow = () => {
    const wanted = store.getState().prefs.autosaveSeconds;
    if (wanted === seconds) return;
    seconds = wanted;
    if (handle !== null) timers.cancel(handle);
    handle = wanted > 0 ? timers.every(() => void memory.tick(store, snapshot, remove, sketchOf), wanted * 1000) : null;
  };
  follow();
  // A sketch that gets or loses unconfirmed changes is told at once: the shell's own snapshots (a client's
  // close, an exit that keeps work) hold what it last heard.
  let sketching = store.getState().sketchChanged;
  const followSketch = () => {
    const now = store.getState().sketchChanged;
    if (now === sketching) return;
    sketching = now;
    if (seconds > 0) void memory.tick(store, snapshot, remove, sketchOf);
  };
  const stop = store.subscribe(() => {
    follow();
    followSketch();
  });
  return () => {
    stop();
    if (handle !== null) timers.cancel(handle);
  };
}
