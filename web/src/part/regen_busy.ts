// Which history rows wait on a regeneration the page asked for. A change
// that answers within 300 ms shows nothing (a flicker would only distract);
// a longer one marks the rows of the features it touches, or the part's own
// row when it names none (undo, redo, rebuild), until its answer comes.

export const kBusyAfterMs = 300;

/** The part's own row in the marks. */
export const kPartRow = "";

/** The feature rows a list of part operations touches; the part's row when it names no feature. */
export function busyRows(ops: readonly unknown[]): string[] {
  const rows = new Set<string>();
  for (const op of ops) {
    if (!op || typeof op !== "object") continue;
    const o = op as { id?: unknown; feature?: { id?: unknown } };
    const id = typeof o.id === "string" ? o.id : typeof o.feature?.id === "string" ? o.feature.id : null;
    if (id) rows.add(id);
  }
  return rows.size ? [...rows] : [kPartRow];
}

export interface BusyTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const kRealTimers: BusyTimers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };

/** The marks of every model, shared by the controller that sets them and the panels that show them. */
export class RegenBusy {
  private marks = new Map<string, Map<number, string[]>>();
  private next = 1;
  private listeners = new Set<() => void>();
  private snapshot = new Map<string, readonly string[]>();

  constructor(private timers: BusyTimers = kRealTimers) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The marked rows of a model (a stable array between changes). */
  rows(modelId: string): readonly string[] {
    return this.snapshot.get(modelId) ?? kNone;
  }

  /**
   * A regeneration of `rows` starts; `onBusy` runs once it has taken longer
   * than the threshold. The returned function ends it (call it on every
   * way out).
   */
  start(modelId: string, rows: string[], onBusy: () => void = () => undefined): () => void {
    const token = this.next++;
    let ended = false;
    const timer = this.timers.set(() => {
      if (ended) return;
      const m = this.marks.get(modelId) ?? new Map<number, string[]>();
      m.set(token, rows);
      this.marks.set(modelId, m);
      this.changed(modelId);
      onBusy();
    }, kBusyAfterMs);
    return () => {
      if (ended) return;
      ended = true;
      this.timers.clear(timer);
      if (this.marks.get(modelId)?.delete(token)) this.changed(modelId);
    };
  }

  private changed(modelId: string): void {
    const all = [...(this.marks.get(modelId)?.values() ?? [])].flat();
    this.snapshot.set(modelId, all.length ? [...new Set(all)] : kNone);
    for (const l of [...this.listeners]) l();
  }
}

const kNone: readonly string[] = [];

/** The one instance of the page. */
export const regenBusy = new RegenBusy();
