// When and where tooltips show: after the pointer rests 550 ms on an element
// (at once when another tooltip closed less than 400 ms ago), never for
// touch, closed by a press, a key, leaving the element or losing focus, and
// gone with its element (a button removed under the pointer sends no
// "leave", and a tooltip of nothing would hang at the window's corner);
// placed 6 px below the element (above without room), kept 4 px inside.

export const kRestMs = 550;
export const kFollowMs = 400;

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function tooltipPlace(target: Rect, box: { width: number; height: number }, window: { width: number; height: number }): { left: number; top: number } {
  const below = target.top + target.height + 6;
  const top = below + box.height + 4 <= window.height ? below : Math.max(4, target.top - 6 - box.height);
  const left = Math.max(4, Math.min(target.left + target.width / 2 - box.width / 2, window.width - box.width - 4));
  return { left, top };
}

export interface TooltipTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
  now(): number;
}

/** The tooltip state machine over abstract targets. */
export class TooltipController<T> {
  shown: T | null = null;
  private pending: unknown = null;
  private closedAt = -Infinity;

  constructor(
    private timers: TooltipTimers,
    private changed: (shown: T | null) => void,
    /** Whether a target is still on screen. */
    private alive: (target: T) => boolean = () => true,
  ) {}

  /** The shown or awaited target left the page: its tooltip goes with it. */
  prune(): void {
    if (this.shown !== null && !this.alive(this.shown)) this.close();
  }

  enter(target: T, pointerType: string): void {
    this.cancelPending();
    if (pointerType === "touch") return;
    if (this.shown !== null || this.timers.now() - this.closedAt < kFollowMs) {
      this.show(target);
      return;
    }
    this.pending = this.timers.set(() => {
      this.pending = null;
      this.show(target);
    }, kRestMs);
  }

  /** Leaving the element, a press, a key or the window losing focus. */
  close(): void {
    this.cancelPending();
    if (this.shown === null) return;
    this.shown = null;
    this.closedAt = this.timers.now();
    this.changed(null);
  }

  private show(target: T) {
    if (!this.alive(target)) return;
    this.shown = target;
    this.changed(target);
  }

  private cancelPending() {
    if (this.pending !== null) this.timers.clear(this.pending);
    this.pending = null;
  }
}
