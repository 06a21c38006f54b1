// Long press on touch and pen: holding the primary button 500 ms without
// moving more than 10 px runs the action at the press point and swallows the
// click that follows. Mouse presses never count.

export interface PressEvent {
  pointerType: string;
  button: number;
  clientX: number;
  clientY: number;
}

export class LongPress {
  private timer: unknown = null;
  private start: { x: number; y: number } | null = null;
  private fired = false;

  constructor(
    private action: (at: { x: number; y: number }) => void,
    private timers: { set(fn: () => void, ms: number): unknown; clear(h: unknown): void } = {
      set: (fn, ms) => setTimeout(fn, ms),
      clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    },
  ) {}

  down(e: PressEvent): void {
    this.cancel();
    this.fired = false;
    if (e.pointerType === "mouse" || e.button !== 0) return;
    const at = { x: e.clientX, y: e.clientY };
    this.start = at;
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.fired = true;
      this.action(at);
    }, 500);
  }

  move(e: PressEvent): void {
    if (this.start && Math.hypot(e.clientX - this.start.x, e.clientY - this.start.y) > 10) this.cancel();
  }

  up(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.start = null;
  }

  cancel(): void {
    this.up();
  }

  /** True once for the click that follows a long press, which is then to be swallowed. */
  takeClick(): boolean {
    const swallow = this.fired;
    this.fired = false;
    return swallow;
  }
}
